// The server client's cost per call: AM_PRXY through the Automation Manager client against the
// fake Orvia server, next to the same request over one reused libcurl handle, in interleaved
// rounds. Prints medians and 99th percentiles of each, the CPU time of the calling thread per
// call, and their ratios.
// A timing program, not a test: bench-client [ROUNDS] [CALLS PER ROUND]
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BenchIdentity.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISAutomationManagerHelpers.h"
#include "server/VISHTTPOrviaServer.h"
#include "server/VISWebServiceIdentifier.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

using bench::BenchIdentity;

double percentile(std::vector<double> values, double fraction) {
  std::sort(values.begin(), values.end());
  std::size_t at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
  return values[at];
}

size_t discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

double microsecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// The calling thread's CPU time (user and system) in microseconds: the client side of a call
// alone, the server runs in a process of its own.
double threadCPUMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  int calls = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  std::string root = (std::filesystem::temp_directory_path() / "vis-bench-client").string();
  std::filesystem::create_directories(root);
  int out[2];
  if (pipe(out) != 0) return 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> arguments = {VIS_FAKE_ORVIA_SERVER, "--root", root, "--port", "0"};
  std::vector<char*> serverArguments;
  for (auto& argument : arguments) serverArguments.push_back(argument.data());
  serverArguments.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, serverArguments[0], &actions, nullptr, serverArguments.data(), environ) !=
      0) {
    return 1;
  }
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
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, plainURL.c_str());
  curl_easy_setopt(curl, CURLOPT_COOKIE, "JSESSIONID=BENCH");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);

  std::vector<double> throughClient, plain, clientCPU, plainCPU;
  bool failed = false;
  for (int round = 0; round < rounds && !failed; ++round) {
    double cpu = threadCPUMicroseconds();
    for (int i = 0; i < calls; ++i) {
      auto start = Clock::now();
      bool state = false;
      if (!client.getSessionState(&state) || !state) failed = true;
      throughClient.push_back(microsecondsSince(start));
    }
    clientCPU.push_back((threadCPUMicroseconds() - cpu) / calls);
    cpu = threadCPUMicroseconds();
    for (int i = 0; i < calls; ++i) {
      auto start = Clock::now();
      if (curl_easy_perform(curl) != CURLE_OK) failed = true;
      plain.push_back(microsecondsSince(start));
    }
    plainCPU.push_back((threadCPUMicroseconds() - cpu) / calls);
  }
  curl_easy_cleanup(curl);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (failed) {
    std::fprintf(stderr, "AM_PRXY failed\n");
    return 1;
  }
  double clientMedian = percentile(throughClient, 0.5);
  double plainMedian = percentile(plain, 0.5);
  double client99 = percentile(throughClient, 0.99);
  double plain99 = percentile(plain, 0.99);
  std::string title =
      "AM_PRXY, " + std::to_string(rounds) + " x " + std::to_string(calls) + " calls each";
  std::printf("%-36s %10s %10s\n", title.c_str(), "median us", "p99 us");
  std::printf("%-36s %10.1f %10.1f\n", "through the server client", clientMedian, client99);
  std::printf("%-36s %10.1f %10.1f\n", "one reused libcurl handle", plainMedian, plain99);
  std::printf("%-36s %10.2f %10.2f\n", "ratio", clientMedian / plainMedian, client99 / plain99);
  double clientCPUMedian = percentile(clientCPU, 0.5);
  double plainCPUMedian = percentile(plainCPU, 0.5);
  std::printf("%-36s %10s\n", "CPU per call (calling thread)", "median us");
  std::printf("%-36s %10.1f\n", "through the server client", clientCPUMedian);
  std::printf("%-36s %10.1f\n", "one reused libcurl handle", plainCPUMedian);
  std::printf("%-36s %10.2f\n", "ratio", clientCPUMedian / plainCPUMedian);
  return 0;
}
