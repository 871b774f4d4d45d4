// Drives the demo page in headless Chromium through an edit and a logout and saves a screenshot
// after each: the edit goes through the test editor (the default application of text files),
// which appends a line and closes, so the agent uploads the new version.
// Usage: node demo-page-screenshots.js PAGE_URL EDITOR_LOG AGENT_LOG OUT_DIR
"use strict";
const fs = require("fs");
const path = require("path");
const { withDemoPage } = require("./demo-browser");

const [pageUrl, editorLog, agentLog, outDir] = process.argv.slice(2);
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

withDemoPage(pageUrl, async (page) => {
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
}, { viewport: { width: 960, height: 900 } }).catch((error) => {
  console.error("demo-page-screenshots: " + (error.stack || String(error)));
  process.exitCode = 1;
});
