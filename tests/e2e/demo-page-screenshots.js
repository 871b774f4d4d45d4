// Drives the demo page in headless Chromium through an edit and a logout and saves a screenshot
// after each: the edit goes through the test editor (the default application of text files),
// which appends a line and closes, so the agent uploads the new version.
// Usage: node demo-page-screenshots.js PAGE_URL EDITOR_LOG AGENT_LOG OUT_DIR
"use strict";
const fs = require("fs");
const path = require("path");
const os = require("os");
const { chromium } = require("playwright-core");

const [pageUrl, editorLog, agentLog, outDir] = process.argv.slice(2);
const chromiumPath = process.env.VIS_CHROMIUM || "/usr/bin/chromium";
const deadline = (ms) => ({ timeout: ms });

// The first line of FILE for which pick answers a value.
async function waitForLine(file, pick, what, ms) {
  const end = Date.now() + ms;
  for (;;) {
    const text = fs.existsSync(file) ? fs.readFileSync(file, "utf8") : "";
    for (const line of text.split("\n")) {
      const value = pick(line);
      if (value) return value;
    }
    if (Date.now() > end) throw new Error("waited in vain for " + what);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

(async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "vis-demo-chromium-"));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: ["--disable-gpu", "--no-first-run", "--disable-background-networking"],
    chromiumSandbox: process.getuid && process.getuid() !== 0,
    viewport: { width: 960, height: 900 },
  });
  try {
    const page = browser.pages()[0] || (await browser.newPage());
    await page.goto(pageUrl);
    await page.waitForFunction(
        () => /listening on port \d+/.test(document.getElementById("agentStatus").textContent),
        null, deadline(60000));
    await page.waitForFunction(
        () => document.getElementById("versions-101").textContent === "original only", null,
        deadline(30000));

    await page.click("#edit-101");
    const file = await waitForLine(
        editorLog, (line) => line.startsWith("opened ") && line.split(" ").slice(2).join(" "),
        "the editor to open the document", 60000);
    // Edits only once the agent follows the window, as a user would see it open first.
    await waitForLine(agentLog, (line) => line.includes("OPENED: '"), "the window to be tracked",
                      30000);
    // The control file is written whole: the editor acts on it once it is there.
    fs.writeFileSync(file + ".test-editor.tmp", "append Accepted, see you on Monday.\nclose\n");
    fs.renameSync(file + ".test-editor.tmp", file + ".test-editor");
    await page.waitForFunction(
        () => /^1 upload/.test(document.getElementById("versions-101").textContent), null,
        deadline(60000));
    await page.screenshot({ path: path.join(outDir, "demo-page-after-upload.png"), fullPage: true });
    console.log("demo-page-screenshots: " + (await page.textContent("#versions-101")));

    await page.click("#logout");
    await page.waitForFunction(
        () => document.getElementById("agentStatus").textContent.startsWith("logged out"), null,
        deadline(30000));
    await page.waitForFunction(() => document.getElementById("statusCode").textContent === "0",
                               null, deadline(30000));
    await page.screenshot({ path: path.join(outDir, "demo-page-after-logout.png"), fullPage: true });
    console.log("demo-page-screenshots: " + (await page.textContent("#agentStatus")));
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
})().catch((error) => {
  console.error("demo-page-screenshots: " + (error.stack || String(error)));
  process.exitCode = 1;
});
