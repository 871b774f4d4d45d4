#pragma once

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "webservice/VISHTTPLocalServers.h"
#include "webservice/VISLocalHTTPServerContext.h"

namespace httplib {
class Server;
}

// cpp-httplib on the loopback interface: 127.0.0.1 always, and ::1 on the same port where it
// can be opened. TLS with the cryptography manager's identity when it says secure.
class VISHTTPLocalServer : public VISHTTPLocalServers {
 public:
  // Request bodies above this size are answered 413 by the facility.
  static constexpr size_t kMaximumRequestBodyLength = 8 * 1024 * 1024;
  // A page sends its requests over a few kept-alive connections.
  static constexpr size_t kKeepAliveRequestCount = 100;
  static constexpr time_t kKeepAliveIdleSeconds = 5;
  // Each open connection holds a worker while it waits for its next request; a browser opens
  // up to six per origin.
  static constexpr size_t kWorkerCount = 16;

  explicit VISHTTPLocalServer(std::shared_ptr<VISCryptographyManagers> cryptographyManager,
                              std::shared_ptr<VISLogging> log = nullptr);
  ~VISHTTPLocalServer() override;

  std::shared_ptr<VISHTTPLocalServers> createNewServer(
      std::shared_ptr<VISCryptographyManagers> cryptographyManager) override;
  void addDefaultHandlerForMethod(const std::string& method, ProcessBlock block) override;
  [[nodiscard]] bool start(uint16_t port, VISError* error = nullptr) override;
  void stop() override;
  uint16_t port() const override { return port_; }

  // What one start shares with its connections (defined with the server).
  struct Serving;

 private:
  struct Listener;
  [[nodiscard]] bool openListener(const std::string& host, VISError* error);
  std::shared_ptr<httplib::Server> makeServer(VISError* error);
  void configure(httplib::Server& server);
  void release(std::vector<std::shared_ptr<Listener>> listeners);

  std::shared_ptr<VISCryptographyManagers> cryptographyManager_;
  std::shared_ptr<VISLogging> log_;
  std::shared_ptr<VISLocalHTTPServerContext> context_;
  std::atomic<uint16_t> port_{0};
  std::mutex mutex_;
  std::vector<std::shared_ptr<Listener>> listeners_;
  std::shared_ptr<Serving> serving_;
};
