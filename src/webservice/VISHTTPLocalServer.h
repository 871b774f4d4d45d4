#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include "webservice/VISHTTPLocalServers.h"
#include "webservice/VISLocalHTTPServerContext.h"

class VISHTTPLocalServerRuntime;

// An event-driven HTTP/1.1 server (Asio) on the loopback interface: 127.0.0.1 always, and ::1
// on the same port where it can be opened; TLS with the cryptography manager's identity when it
// says secure. One event-loop thread does all reading, handshakes and writing; the handlers run
// on a small pool of their own, and their completion hands the answer back to the connection.
class VISHTTPLocalServer : public VISHTTPLocalServers {
 public:
  // Request bodies above this size are answered 413.
  static constexpr size_t kMaximumRequestBodyLength = 8 * 1024 * 1024;
  // A request head above either limit is answered 431.
  static constexpr size_t kMaximumHeaderFields = 100;
  static constexpr size_t kMaximumHeadLength = 64 * 1024;
  // A page sends its requests over a few kept-alive connections.
  static constexpr size_t kKeepAliveRequestCount = 100;
  static constexpr int kKeepAliveIdleSeconds = 5;
  // Once a request has begun, its head and then its body must arrive within these times, and a
  // TLS handshake within the first; otherwise the connection is closed.
  static constexpr int kRequestHeadSeconds = 5;
  static constexpr int kRequestBodySeconds = 10;
  static constexpr int kWriteSeconds = 10;
  // Open connections per listener. At the cap the oldest idle one is closed for a new one; when
  // none is idle the new one is answered 503.
  static constexpr size_t kMaximumConnections = 256;
  // Threads of one server for the requests that wait for the Orvia server when no event-loop
  // thread may, and the requests of its session that may wait (running and queued, on either)
  // before further ones are answered 503.
  static constexpr size_t kHandlerThreads = 3;
  static constexpr size_t kMaximumWaitingRequests = 64;

  explicit VISHTTPLocalServer(std::shared_ptr<VISCryptographyManagers> cryptographyManager,
                              std::shared_ptr<VISLogging> log = nullptr);
  ~VISHTTPLocalServer() override;

  std::shared_ptr<VISHTTPLocalServers> createNewServer(
      std::shared_ptr<VISCryptographyManagers> cryptographyManager) override;
  void addDefaultHandlerForMethod(const std::string& method, ProcessBlock block) override;
  [[nodiscard]] bool start(uint16_t port, VISError* error = nullptr) override;
  void stop() override;
  uint16_t port() const override;

 private:
  std::shared_ptr<VISCryptographyManagers> cryptographyManager_;
  std::shared_ptr<VISLogging> log_;
  std::shared_ptr<VISLocalHTTPServerContext> context_;
  mutable std::mutex mutex_;
  uint16_t port_ = 0;
  std::shared_ptr<VISHTTPLocalServerRuntime> runtime_;
};
