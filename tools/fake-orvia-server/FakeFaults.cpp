/*
 * Lets a client order faults over HTTP and makes matching requests hang or break off. A POST
 * queues a fault, apply() has take() pick the first that matches and carries it out, and a DELETE
 * clears the list and wakes the held requests. The handlers share the list and counters under one
 * mutex.
 */
#include "FakeFaults.h"

#include <algorithm>

using nlohmann::json;

void FakeFaults::routes(httplib::Server& server) {
  server.Post("/_fake/fault", [this](const httplib::Request& request, httplib::Response& response) {
    // Malformed JSON does not throw here but gives a value that is no object, so mode stays empty
    // and the answer is 400.
    json body = json::parse(request.body, nullptr, false);
    std::string mode = body.is_object() ? body.value("mode", std::string()) : "";
    if (mode != "hang" && mode != "drop") {
      response.status = 400;
      return response.set_content("mode must be \"hang\" or \"drop\"", "text/plain");
    }
    // A count left out is -1, which never runs out; seconds of 0 become 1 and 900 become 600.
    Fault fault{body.value("command", std::string()), body.value("path", std::string()), mode,
                body.value("count", -1L), std::clamp(body.value("seconds", 120L), 1L, 600L)};
    {
      std::lock_guard lock(mutex_);
      faults_.push_back(fault);
    }
    // state() takes the mutex itself, so the lock above must have ended.
    response.set_content(state().dump(), "application/json");
  });
  server.Get("/_fake/fault", [this](const httplib::Request&, httplib::Response& response) {
    response.set_content(state().dump(), "application/json");
  });
  server.Delete("/_fake/fault", [this](const httplib::Request&, httplib::Response& response) {
    release();
    response.set_content(state().dump(), "application/json");
  });
}

bool FakeFaults::apply(const std::string& command, const std::string& path,
                       httplib::Response& response) {
  Fault fault;
  if (!take(command, path, &fault)) return false;
  if (fault.mode == "hang") {
    hang(fault, response);
  } else {
    // The status line and headers go out, then the connection closes short of the body.
    response.set_content_provider(64, "text/plain",
                                  [](size_t, size_t, httplib::DataSink&) { return false; });
  }
  return true;
}

bool FakeFaults::take(const std::string& command, const std::string& path, Fault* fault) {
  std::lock_guard lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    // Either field is enough, but an empty one matches nothing.
    bool matches =
        (!it->command.empty() && it->command == command) || (!it->path.empty() && it->path == path);
    if (!matches) continue;
    *fault = *it;
    // A count of 2 drops to 1, then to 0 and is erased; zero or less stays until release().
    if (it->count > 0 && --it->count == 0) faults_.erase(it);
    ++taken_;
    return true;
  }
  return false;
}

// Held until the faults are released or the time is up, then answered 503: a hung request was
// never carried out, whatever the client did meanwhile.
void FakeFaults::hang(const Fault& fault, httplib::Response& response) {
  std::unique_lock lock(mutex_);
  // The wait gives up the mutex, so release() can get in. A changed generation tells a release
  // from a spurious wake-up.
  long generation = generation_;
  ++hanging_;
  released_.wait_for(lock, std::chrono::seconds(fault.seconds),
                     [&] { return generation_ != generation; });
  --hanging_;
  response.status = 503;
  response.set_content("Service Unavailable", "text/plain");
}

json FakeFaults::state() {
  std::lock_guard lock(mutex_);
  json faults = json::array();
  for (const auto& fault : faults_) {
    faults.push_back({{"command", fault.command},
                      {"path", fault.path},
                      {"mode", fault.mode},
                      {"count", fault.count}});
  }
  return {{"faults", faults}, {"hanging", hanging_}, {"taken", taken_}};
}

void FakeFaults::release() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  ++generation_;
  released_.notify_all();
}
