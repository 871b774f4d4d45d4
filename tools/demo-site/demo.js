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

  function enableRequests(enabled) {
    ["fonts", "logout", "cvSubmit", "sendEmail"].forEach(function (id) {
      $(id).disabled = !enabled;
    });
    document.querySelectorAll("#documents button").forEach(function (b) { b.disabled = !enabled; });
  }

  // What the page knows of the agent; the status line always says the latest of it.
  function setAgentState(port, text) {
    agentPort = port;
    $("agentStatus").textContent = text;
    enableRequests(port > 0);
  }

  function setConnected(port) {
    setAgentState(port, "listening on port " + port);
  }

  // The demo server records the ports the agent reported (ODA_SET_PORT). Only reports that
  // arrive after the page has seen the list count: an old port stays closed after a logout.
  var portsSeen = -1;
  function watchPort() {
    fetch("/_fake/ports").then(function (r) { return r.json(); }).then(function (ports) {
      var fresh = portsSeen < 0 ? ports.slice(-1) : ports.slice(portsSeen);
      portsSeen = ports.length;
      if (!fresh.length) return;
      var last = fresh[fresh.length - 1];
      if (last > 0) {
        setConnected(last);
      } else if (last === -2) {
        setAgentState(0, "the agent could not open a port");
      } else {
        setAgentState(0, "the agent reported " + last + " instead of a port (see its log)");
      }
    }).catch(function () {}).then(function () { setTimeout(watchPort, 500); });
  }

  // A quit agent answers nothing more: the page looks every few seconds (while it is shown) and
  // says so as after a failed request. Any answer will do, so the probe needs no CORS headers.
  var kProbeInterval = 3000;
  function watchAgent() {
    var port = agentPort;
    var next = function () { setTimeout(watchAgent, kProbeInterval); };
    if (port <= 0 || document.visibilityState === "hidden") return next();
    var abort = new AbortController();
    var timer = setTimeout(function () { abort.abort(); }, kProbeInterval);
    fetch(location.protocol + "//localhost:" + port + "/stylesheet.css",
          { mode: "no-cors", cache: "no-store", signal: abort.signal })
      .then(function () {}, function () {
        if (agentPort === port) {
          setAgentState(0, "not reachable on port " + port + " (the agent has quit, or logged out" +
                           " elsewhere; log in again above)");
        }
      })
      .then(function () { clearTimeout(timer); next(); });
  }

  function showAnswer(code, message, fonts, answer) {
    $("statusCode").textContent = code;
    $("statusMessage").textContent = message;
    $("fonts-list").textContent = fonts;
    $("answer").textContent = answer;
  }

  function send(type, extra) {
    if (agentPort <= 0) return Promise.resolve();
    var port = agentPort;
    var body = { type: type, sessionId: session.sessionId, domainId: session.domainId };
    Object.keys(extra || {}).forEach(function (k) { body[k] = extra[k]; });
    $("requestType").textContent = type;
    // Nothing of the previous answer stays under the new request.
    showAnswer("...", "-", "-", "");
    // The agent speaks HTTPS exactly when its Orvia server (this page's origin) does.
    return fetch(location.protocol + "//localhost:" + port + "/", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(body)
    }).then(function (r) { return r.json(); }).then(function (answer) {
      showAnswer(String(answer.statusCode), answer.statusMessage,
                 answer.fonts ? answer.fonts.join(", ") : "-", JSON.stringify(answer, null, 2));
      if (type === "LOGOUT" && answer.statusCode === 0) {
        setAgentState(0, "logged out (the agent closed port " + port + "; log in again above)");
      }
      return answer;
    }).catch(function (e) {
      showAnswer("error", "The agent could not be reached: " + e.message, "-", "");
      setAgentState(0, "not reachable on port " + port + " (stopped, or logged out elsewhere)");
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
        var versions = document.createElement("td");
        versions.id = "versions-" + doc.id;
        versions.className = "versions";
        versions.textContent = "-";
        row.appendChild(name);
        row.appendChild(versions);
        row.appendChild(actions);
        body.appendChild(row);
      });
      watchVersions(documents);
    });
  }

  // The versions the demo server holds of each document (version 0 is the original), so that an
  // edit saved in the desktop application shows up here once the agent has uploaded it.
  var versionsSeen = {};
  function describeVersions(versions, arrived) {
    if (versions.length <= 1) return "original only";
    var last = versions[versions.length - 1];
    var uploads = versions.length - 1;
    return uploads + (uploads === 1 ? " upload" : " uploads") + ", latest: version " +
           last.version + ", " + last.size + " bytes" + (arrived ? ", arrived " + arrived : "");
  }
  function watchVersions(documents) {
    Promise.all(documents.map(function (doc) {
      return fetch("/_fake/documents/" + encodeURIComponent(doc.id) + "/versions")
        .then(function (r) { return r.ok ? r.json() : null; })
        .then(function (versions) {
          if (!versions) return;
          var seen = versionsSeen[doc.id];
          var cell = $("versions-" + doc.id);
          if (seen && versions.length > seen.count) {
            seen.arrived = new Date().toLocaleTimeString();
            cell.parentNode.classList.add("uploaded");
          }
          versionsSeen[doc.id] = { count: versions.length, arrived: seen ? seen.arrived : "" };
          cell.textContent = describeVersions(versions, versionsSeen[doc.id].arrived);
        }).catch(function () {});
    })).then(function () { setTimeout(function () { watchVersions(documents); }, 1000); });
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
  watchAgent();
})();
