// The demo page in headless Chromium: once the agent has reported its port, the agent is ended;
// the page must say within a few seconds that it cannot reach it, without any request of its
// own being made.
"use strict";
const fs = require("fs");
const path = require("path");
const os = require("os");
const { chromium } = require("playwright-core");

const [pageUrl, agentPid] = process.argv.slice(2);
const chromiumPath = process.env.VIS_CHROMIUM || "/usr/bin/chromium";
// The page looks every 3 s; a few seconds more are allowed for the browser's own pace.
const kNoticeLimit = 8000;

function fail(message) {
  console.error("page-sees-agent-quit: " + message);
  process.exitCode = 1;
}

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vis-e2e-chromium-"));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
    chromiumSandbox: process.getuid && process.getuid() !== 0,
  });
  try {
    const page = browser.pages()[0] || (await browser.newPage());
    await page.goto(pageUrl);
    await page.waitForFunction(
        () => /listening on port \d+/.test(document.getElementById("agentStatus").textContent),
        null, { timeout: 60000 });
    const started = Date.now();
    process.kill(Number(agentPid), "SIGTERM");
    await page.waitForFunction(
        () => document.getElementById("agentStatus").textContent.startsWith("not reachable"),
        null, { timeout: kNoticeLimit });
    console.log("page-sees-agent-quit: the page showed the agent as unreachable " +
                (Date.now() - started) + " ms after it was ended");
    if (!(await page.isDisabled("#fonts"))) fail("the fonts button is still enabled");
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
})().catch((error) => fail(error.stack || String(error)));
