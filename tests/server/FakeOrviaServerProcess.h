#pragma once

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/VISAutomationManagerNumberCodec.h"
#include "server/VISAutomationManagerHelpers.h"
#include "server/VISWebServiceIdentifier.h"
#include "support/VISFakeIdentifier.h"
#include "support/VISTemporaryFolder.h"
#include "support/VISTestFiles.h"

extern char** environ;

using TemporaryFolder = vistest::VISTemporaryFolder;

using vistest::readFile;
using vistest::writeFile;

// The built fake-orvia-server on an ephemeral loopback port, started for one test.
class FakeOrviaServerProcess {
 public:
  explicit FakeOrviaServerProcess(const std::filesystem::path& root,
                                  std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {VIS_FAKE_ORVIA_SERVER, "--root", root.string(), "--port",
                                          "0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    start(arguments);
  }
  ~FakeOrviaServerProcess() { stop(); }

  int port() const { return port_; }
  std::string base(const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_);
  }
  std::string servletURL(const std::string& scheme = "http") const {
    return base(scheme) + "/orvia/automationmanager";
  }

  struct Answer {
    long status = 0;
    std::string body;
  };
  // A control request over a fresh libcurl handle (independent of the code under test).
  Answer control(const std::string& method, const std::string& path, const std::string& body = "{}",
                 const std::string& contentType = "") const {
    Answer answer;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    if (!contentType.empty()) {
      headers = curl_slist_append(headers, ("Content-Type: " + contentType).c_str());
      curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
    std::string url = base() + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method != "GET") {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) {
          static_cast<std::string*>(user)->append(data, size * count);
          return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    if (curl_easy_perform(curl) == CURLE_OK) {
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    }
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    return answer;
  }
  nlohmann::json controlJSON(const std::string& path) const {
    return nlohmann::json::parse(control("GET", path).body);
  }
  nlohmann::json requests() const { return controlJSON("/_fake/requests"); }
  // The request log once the condition holds, or the last log read when the time is up. The
  // server records a request before it answers; a request that the code under test sends on
  // a thread of its own may still be on its way.
  nlohmann::json waitForRequests(
      const std::function<bool(const nlohmann::json&)>& condition,
      std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    nlohmann::json log = requests();
    while (!condition(log) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      log = requests();
    }
    return log;
  }
  // The last recorded request; throws (the test fails) when none arrives.
  nlohmann::json lastRequest() const {
    nlohmann::json log = waitForRequests([](const nlohmann::json& all) { return !all.empty(); });
    if (log.empty()) throw std::runtime_error("the fake server has recorded no request");
    return log.back();
  }
  void clearRequests() const { control("DELETE", "/_fake/requests"); }
  void injectFailure(const std::string& command, int status, int count = 1) const {
    control("POST", "/_fake/fail",
            nlohmann::json{{"command", command}, {"status", status}, {"count", count}}.dump());
  }
  void putDocument(const std::string& key, const std::string& name, const std::string& content,
                   bool base64Name = false) const {
    char* escaped = curl_easy_escape(nullptr, name.c_str(), static_cast<int>(name.size()));
    control("PUT", "/_fake/documents/" + key + "?name=" + escaped + (base64Name ? "&b64=1" : ""),
            content, "application/octet-stream");
    curl_free(escaped);
  }

 private:
  void start(const std::vector<std::string>& arguments) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start the fake server");
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line = readLine(out[0]);
    close(out[0]);
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("the fake server printed no port: " + line);
  }

  static std::string readLine(int fd) {
    std::string line;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd entry{fd, POLLIN, 0};
      if (poll(&entry, 1, 1000) <= 0) continue;
      char c = 0;
      if (read(fd, &c, 1) != 1) break;
      if (c == '\n') break;
      line += c;
    }
    return line;
  }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int port_ = 0;
};

// The connection identity of a login, with the query parameters a real login sends.
class FakeIdentity : public vistest::VISFakeIdentifier {
 public:
  FakeIdentity() {
    session = "SESSION-1234";
    user = 42;
    domain = 7;
    profile = 3;
  }
  std::string timeZone = "GMT+05:30";

  std::map<std::string, std::string> createConnectionQueryStringParameters() const override {
    std::string encodedUser, encodedDomain, encodedProfile;
    (void)VISAutomationManagerHelpers::encode(std::to_string(user), &encodedUser);
    (void)VISAutomationManagerHelpers::encode(std::to_string(domain), &encodedDomain);
    (void)VISAutomationManagerHelpers::encode(std::to_string(profile), &encodedProfile);
    return {{"USERID", encodedUser},
            {"DOMAINID", encodedDomain + "-" + encodedProfile},
            {"TIMEZONE", timeZone},
            {"APPSESSIONID", session},
            {"LANGUAGEID", std::to_string(language)}};
  }
};

// A header of a recorded request, looked up ignoring case.
inline std::optional<std::string> recordedHeader(const nlohmann::json& request,
                                                 const std::string& name) {
  for (const auto& [key, value] : request["headers"].items()) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value.get<std::string>();
  }
  return std::nullopt;
}
