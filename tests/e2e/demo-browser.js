// The demo page of the demo Orvia server in a headless Chromium of its own (VIS_CHROMIUM, a
// fresh profile), for the browser runs.
"use strict";
const fs = require("fs");
const path = require("path");
const os = require("os");
const { chromium } = require("playwright-core");

// Opens pageUrl, waits (60 s at most) until the page shows the agent listening and runs
// use(page); the browser and its profile are gone afterwards. launch: more launch options.
async function withDemoPage(pageUrl, use, launch = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vis-e2e-chromium-"));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.VIS_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync"],
    chromiumSandbox: process.getuid && process.getuid() !== 0,
    ...launch,
  });
  try {
    const page = browser.pages()[0] || (await browser.newPage());
    await page.goto(pageUrl);
    await page.waitForFunction(
        () => /listening on port \d+/.test(document.getElementById("agentStatus").textContent),
        null, { timeout: 60000 });
    return await use(page);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

module.exports = { withDemoPage };
