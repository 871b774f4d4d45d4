// The demo page in headless Chromium: once the agent has reported its port, the agent is ended;
// the page must say within a few seconds that it cannot reach it, without any request of its
// own being made.
"use strict";
const { withDemoPage } = require("./demo-browser");

const [pageUrl, agentPid] = process.argv.slice(2);
// The page looks every 3 s; a few seconds more are allowed for the browser's own pace.
const kNoticeLimit = 8000;

function fail(message) {
  console.error("page-sees-agent-quit: " + message);
  process.exitCode = 1;
}

withDemoPage(pageUrl, async (page) => {
  const started = Date.now();
  process.kill(Number(agentPid), "SIGTERM");
  await page.waitForFunction(
      () => document.getElementById("agentStatus").textContent.startsWith("not reachable"),
      null, { timeout: kNoticeLimit });
  console.log("page-sees-agent-quit: the page showed the agent as unreachable " +
              (Date.now() - started) + " ms after it was ended");
  if (!(await page.isDisabled("#fonts"))) fail("the fonts button is still enabled");
}).catch((error) => fail(error.stack || String(error)));
