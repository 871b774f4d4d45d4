// Reads the stand-in mail client's log and prints the message it was given as one JSON object:
// {program, to, cc, bcc, subject, body, attachments} (attachments as local paths). The body of
// the -compose form is the text of its message file, which must still be there.
//   node check-mail.js LOG
"use strict";
const fs = require("fs");
const lines = fs.readFileSync(process.argv[2], "utf8").split("\n").filter(Boolean);
const calls = lines.map((line) => JSON.parse(line));
const out = { calls: calls.length };
if (calls.length === 1) {
  const call = calls[0];
  out.program = call.program;
  out.argc = call.args.length;
  const split = (text) => (text ? text.split(",") : []);
  if (call.args[0] === "-compose") {
    // name='value' or name="value", fields separated by commas.
    const fields = {};
    const text = call.args[1] || "";
    const field = /(\w+)=(?:'([^']*)'|"([^"]*)")(,|$)/y;
    let match;
    while (field.lastIndex < text.length && (match = field.exec(text))) {
      fields[match[1]] = match[2] !== undefined ? match[2] : match[3];
    }
    out.parsed = field.lastIndex === text.length;
    Object.assign(out, {
      form: "compose", to: split(fields.to), cc: split(fields.cc), bcc: split(fields.bcc),
      subject: fields.subject, message: fields.message,
      body: fields.message ? fs.readFileSync(fields.message, "utf8") : fields.body,
      attachments: split(fields.attachment).map((uri) => decodeURIComponent(new URL(uri).pathname)),
    });
  } else if ((call.args[0] || "").startsWith("mailto:")) {
    const uri = call.args[0];
    const query = uri.indexOf("?");
    const to = decodeURIComponent(uri.slice("mailto:".length, query < 0 ? undefined : query));
    const fields = new URLSearchParams(query < 0 ? "" : uri.slice(query + 1));
    Object.assign(out, {
      form: "mailto", to: split(to), cc: split(fields.get("cc")), bcc: split(fields.get("bcc")),
      subject: fields.get("subject"), body: fields.get("body"), attachments: fields.getAll("attach"),
      plusFree: !uri.includes("+"),
    });
  }
}
process.stdout.write(JSON.stringify(out));
