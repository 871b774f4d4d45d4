// The demo's stand-in for an Orvia page: it builds the agent's login URI from the session it was
// given in its fragment (#session=...&user=...), learns the agent's port from the demo server and
// posts its JSON requests to the agent on localhost.
(function () {
  "use strict";
  var $ = function (id) { return document.getElementById(id); };
  var params = new URLSearchParams(location.hash.replace(/^#/, ""));
  var session = {
    sessionId: params.get("session") || "demo-session",
    userId: Number(params.get("user") || 3),
    domainId: Number(params.get("domain") || 7),
    domainProfileId: Number(params.get("profile") || 1),
    languageId: Number(params.get("language") || 1),
    portFrom: params.get("portFrom") || "",
    portTo: params.get("portTo") || ""
  };
  var agentPort = 0;

  function base64(text) {
    return btoa(unescape(encodeURIComponent(text)));
  }

  function loginURI() {
    var query = [
      "url=" + encodeURIComponent(location.origin + "/orvia/automationmanager"),
      // The agent reads the Base64 text as it stands (no percent-decoding).
      "sessionId=" + base64(session.sessionId),
      "userId=" + session.userId,
      "domainId=" + session.domainId,
      "domainProfileId=" + session.domainProfileId,
      "languageId=" + session.languageId,
      "browserName=" + encodeURIComponent("Demo browser"),
      "browserVersion=1"
    ];
    if (session.portFrom && session.portTo) {
      query.push("portFrom=" + session.portFrom, "portTo=" + session.portTo);
    }
    return "varnorvia://Command/AM/Login?" + query.join("&");
  }

  var loggedOutPort = 0;

  function setConnected(port) {
    agentPort = port;
    $("agentStatus").textContent = port > 0 ? "listening on port " + port : "not connected";
    ["fonts", "logout", "cvSubmit", "sendEmail"].forEach(function (id) { $(id).disabled = port <= 0; });
    document.querySelectorAll("#documents button").forEach(function (b) { b.disabled = port <= 0; });
  }

  // The demo server records the ports the agent reported (ODA_SET_PORT); the last one counts.
  function watchPort() {
    fetch("/_fake/ports").then(function (r) { return r.json(); }).then(function (ports) {
      var last = ports.length ? ports[ports.length - 1] : 0;
      if (last === -2) {
        $("agentStatus").textContent = "the agent could not open a port";
      } else if (last > 0 && last !== agentPort && last !== loggedOutPort) {
        setConnected(last);
      }
    }).catch(function () {}).then(function () { setTimeout(watchPort, 500); });
  }

  function send(type, extra) {
    if (agentPort <= 0) return Promise.resolve();
    var body = { type: type, sessionId: session.sessionId, domainId: session.domainId };
    Object.keys(extra || {}).forEach(function (k) { body[k] = extra[k]; });
    $("requestType").textContent = type;
    $("statusCode").textContent = "...";
    // The agent speaks HTTPS exactly when its Orvia server (this page's origin) does.
    return fetch(location.protocol + "//localhost:" + agentPort + "/", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body)
    }).then(function (r) { return r.json(); }).then(function (answer) {
      $("statusCode").textContent = String(answer.statusCode);
      $("statusMessage").textContent = answer.statusMessage;
      $("fonts-list").textContent = answer.fonts ? answer.fonts.join(", ") : "-";
      $("answer").textContent = JSON.stringify(answer, null, 2);
      if (type === "LOGOUT" && answer.statusCode === 0) {
        // The server keeps the port as the last one reported: only a new login's port counts.
        loggedOutPort = agentPort;
        setConnected(0);
      }
      return answer;
    }).catch(function (e) {
      $("statusCode").textContent = "error";
      $("statusMessage").textContent = "The agent could not be reached: " + e.message;
    });
  }

  // The agent reports the import's outcome to the server (AM_DOCLIB_UPLOAD_COMPLETE), which the
  // demo server records: the summary after `known` earlier ones is shown once it arrives.
  function watchImport(known, attempts) {
    fetch("/_fake/upload-complete").then(function (r) { return r.json(); }).then(function (all) {
      if (all.length > known) {
        var files = JSON.parse(all[all.length - 1]).files || [];
        $("cvResult").textContent = files.map(function (f) {
          return f.error ? f.url + ": " + f.error : f.url + ": stored as document " + f.documentId;
        }).join("; ") || "no files";
      } else if (attempts > 0) {
        setTimeout(function () { watchImport(known, attempts - 1); }, 500);
      } else {
        $("cvResult").textContent = "no result from the agent yet (see its log)";
      }
    }).catch(function () {});
  }

  function listDocuments() {
    fetch("library.json").then(function (r) { return r.json(); }).then(function (documents) {
      var body = document.querySelector("#documents tbody");
      documents.forEach(function (doc) {
        var row = document.createElement("tr");
        var name = document.createElement("td");
        name.textContent = doc.name;
        var actions = document.createElement("td");
        [["View", 1], ["Edit", 2]].forEach(function (action) {
          var button = document.createElement("button");
          button.type = "button";
          button.textContent = action[0];
          button.id = action[0].toLowerCase() + "-" + doc.id;
          button.disabled = agentPort <= 0;
          button.addEventListener("click", function () {
            send("OPENDOCUMENT", { source: "DOCLIB", accessType: action[1], documentId: doc.id });
          });
          actions.appendChild(button);
        });
        row.appendChild(name);
        row.appendChild(actions);
        body.appendChild(row);
      });
    });
  }

  $("login").href = loginURI();
  $("cvUrl").value = location.origin + "/internet/cv-jane-example.txt";
  $("fonts").addEventListener("click", function () { send("GETSYSTEMFONTS"); });
  $("logout").addEventListener("click", function () { send("LOGOUT"); });
  $("cvImport").addEventListener("submit", function (event) {
    event.preventDefault();
    fetch("/_fake/upload-complete").then(function (r) { return r.json(); }).then(function (before) {
      $("cvResult").textContent = "importing...";
      send("SAVEFILESTODOCLIB", { files: [{ url: $("cvUrl").value }] }).then(function (answer) {
        if (answer && answer.statusCode === 0) {
          watchImport(before.length, 60);
        } else {
          $("cvResult").textContent = "not accepted (see the last answer)";
        }
      });
    });
  });
  $("sendEmail").addEventListener("click", function () {
    send("SENDEMAIL", { emailTemplateId: 201 });
  });
  listDocuments();
  watchPort();
})();
