// Prints the median round trip of AM_PRXY calls through the Automation Manager client against
// the fake Orvia server, next to plain requests over one reused libcurl handle, and their ratio.
// Then the local web service: static GET and POST over HTTP next to HTTPS.
// A timing program, not a test: bench-server [COUNT]
#include <curl/curl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "LocalServiceBench.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISAutomationManagerHelpers.h"
#include "server/VISHTTPOrviaServer.h"
#include "server/VISWebServiceIdentifier.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

class BenchIdentity : public VISWebServiceIdentifier {
 public:
  explicit BenchIdentity(std::string url) : url_(std::move(url)) {}
  std::string URL() const override { return url_; }
  std::string sessionId() const override { return "BENCH"; }
  long userId() const override { return 42; }
  long domainId() const override { return 7; }
  long domainProfileId() const override { return 3; }
  long languageId() const override { return 1; }
  long portFrom() const override { return 49152; }
  long portTo() const override { return 65535; }
  std::map<std::string, std::string> createConnectionQueryStringParameters() const override {
    std::string user, domain, profile;
    (void)VISAutomationManagerHelpers::encode(std::string("42"), &user);
    (void)VISAutomationManagerHelpers::encode(std::string("7"), &domain);
    (void)VISAutomationManagerHelpers::encode(std::string("3"), &profile);
    return {{"USERID", user},
            {"DOMAINID", domain + "-" + profile},
            {"TIMEZONE", VISAutomationManagerHelpers::systemTimeZoneOffset()},
            {"APPSESSIONID", "BENCH"},
            {"LANGUAGEID", "1"}};
  }
  std::string browserName() const override { return ""; }
  bool isEqual(const VISWebServiceIdentifier& other) const override { return &other == this; }
  std::size_t hash() const override { return 0; }

 private:
  std::string url_;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

size_t discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

}  // namespace

int main(int argc, char** argv) {
  int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  std::string root = (std::filesystem::temp_directory_path() / "vis-bench-server").string();
  std::filesystem::create_directories(root);
  int out[2];
  if (pipe(out) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> arguments = {VIS_FAKE_ORVIA_SERVER, "--root", root, "--port", "0"};
  std::vector<char*> argvServer;
  for (auto& argument : arguments) argvServer.push_back(argument.data());
  argvServer.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argvServer[0], &actions, nullptr, argvServer.data(), environ) != 0)
    return 1;
  close(out[1]);
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  int port = std::atoi(line.c_str());
  if (port <= 0) return 1;
  std::string servlet = "http://127.0.0.1:" + std::to_string(port) + "/orvia/automationmanager";

  VISAutomationManagerCommunication client(std::make_shared<BenchIdentity>(servlet),
                                           std::make_shared<VISHTTPOrviaServer>());
  std::string plainURL = client.createRequestURL({{"CMD", "AM_PRXY"}});
  std::vector<double> throughClient, plain;
  for (int i = 0; i < count; ++i) {
    auto start = Clock::now();
    bool state = false;
    if (!client.getSessionState(&state) || !state) {
      std::fprintf(stderr, "AM_PRXY failed\n");
      break;
    }
    throughClient.push_back(
        std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, plainURL.c_str());
  curl_easy_setopt(curl, CURLOPT_COOKIE, "JSESSIONID=BENCH");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  for (int i = 0; i < count; ++i) {
    auto start = Clock::now();
    if (curl_easy_perform(curl) != CURLE_OK) break;
    plain.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  curl_easy_cleanup(curl);
  if (throughClient.empty() || plain.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 1;
  }
  double a = median(throughClient);
  double b = median(plain);
  std::printf("AM_PRXY through the client: median %.1f us over %zu calls\n", a,
              throughClient.size());
  std::printf("plain reused libcurl handle: median %.1f us over %zu calls\n", b, plain.size());
  std::printf("ratio client/plain: %.2f\n", a / b);
  int localStatus = runLocalServiceBench(
      [](const std::string& url) { return std::make_shared<BenchIdentity>(url); }, servlet, count);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return localStatus;
}
