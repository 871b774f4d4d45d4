// Opens the demo page of the demo Orvia server in headless Chromium, waits until the agent has
// reported its port, asks for the system fonts through the page (a cross-origin POST with its
// CORS pre-flight) and reads the answer the page shows. Also saves every page the agent serves,
// for the session-id check that runs afterwards.
"use strict";
const fs = require("fs");
const path = require("path");
const { withDemoPage } = require("./demo-browser");

const [pageUrl, outDir] = process.argv.slice(2);
const deadline = (ms) => ({ timeout: ms });
// The agent serves the scheme of its Orvia server, the page's origin.
const agentScheme = new URL(pageUrl).protocol + "//localhost:";

function fail(message) {
  console.error("browser-test: " + message);
  process.exitCode = 1;
}

withDemoPage(pageUrl, async (page) => {
  const status = await page.textContent("#agentStatus");
  const port = Number(/(\d+)/.exec(status)[1]);
  console.log("browser-test: the page sees the agent on port " + port);

  const answer = page.waitForResponse(
      (response) => response.url().startsWith(agentScheme + port) &&
                    response.request().method() === "POST",
      deadline(30000));
  await page.click("#fonts");
  const response = await answer;
  if (response.headers()["access-control-allow-origin"] !== "*") {
    fail("the answer lacks Access-Control-Allow-Origin: *");
  }
  await page.waitForFunction(() => document.getElementById("statusCode").textContent !== "...",
                             null, deadline(30000));
  const statusCode = await page.textContent("#statusCode");
  const fonts = await page.textContent("#fonts-list");
  console.log("browser-test: statusCode " + statusCode + ", fonts " + fonts);
  if (statusCode !== "0") fail("statusCode is " + statusCode + ", expected 0");
  if (fonts !== "No fonts (Mac)") fail("fonts are '" + fonts + "', expected 'No fonts (Mac)'");

  // The agent's own pages, as any site could read them (Access-Control-Allow-Origin: *).
  const served = [];
  for (const p of ["/", "/index.html", "/jsontest", "/stylesheet.css", "/no-such-page"]) {
    const text = await page.evaluate(async (url) => (await fetch(url)).text(),
                                     agentScheme + port + p);
    served.push("=== " + p + "\n" + text);
  }
  fs.writeFileSync(path.join(outDir, "served-pages.txt"), served.join("\n"));

  // The CV import form: the agent fetches the sample CV, stores it in the library and
  // reports the result to the server, which the page shows.
  await page.click("#cvSubmit");
  await page.waitForFunction(() => /stored as document \d+|: /.test(
      document.getElementById("cvResult").textContent), null, deadline(60000));
  const imported = await page.textContent("#cvResult");
  console.log("browser-test: CV import: " + imported);
  if (!/cv-jane-example\.txt: stored as document \d+$/.test(imported)) {
    fail("the CV import shows '" + imported + "'");
  }

  await page.click("#logout");
  await page.waitForFunction(
      () => document.getElementById("agentStatus").textContent.startsWith("logged out"), null,
      deadline(30000));
  // The page keeps polling the reported ports; the old port must not bring "listening" back.
  await page.waitForTimeout(1500);
  const after = await page.textContent("#agentStatus");
  if (!after.startsWith("logged out")) fail("after the logout the page says '" + after + "'");
  if (!(await page.isDisabled("#fonts"))) fail("after the logout the fonts button is enabled");
  console.log("browser-test: logged out");
}).catch((error) => fail(error.stack || String(error)));
