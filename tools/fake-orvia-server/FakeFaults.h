#pragma once

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Faults of the connection rather than of the answer, for the agent's fault tests: a request of
// a chosen command (or path) hangs, or its connection is dropped before the answer is complete.
// Such a request is never carried out. Controlled under /_fake/fault (see README.md).
class FakeFaults {
 public:
  // Adds the control routes to the server.
  void routes(httplib::Server& server);
  // True when a fault took the request; the caller then leaves the response as it stands.
  bool apply(const std::string& command, const std::string& path, httplib::Response& response);

 private:
  struct Fault {
    std::string command;
    std::string path;
    std::string mode;  // "hang" or "drop"
    long count = -1;
    long seconds = 120;
  };

  bool take(const std::string& command, const std::string& path, Fault* fault);
  void hang(const Fault& fault, httplib::Response& response);
  nlohmann::json state();
  void release();

  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<Fault> faults_;
  long generation_ = 0;
  long hanging_ = 0;
  long taken_ = 0;
};
