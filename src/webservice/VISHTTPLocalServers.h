#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/VISError.h"

class VISCryptographyManagers;
class VISHTTPLocalRequests;
class VISHTTPLocalResponses;

// The agent's layer over the HTTP(S) server facility: one server on the loopback interface,
// with one handler per HTTP method.
class VISHTTPLocalServers {
 public:
  using Completion = std::function<void(std::shared_ptr<VISHTTPLocalResponses>)>;
  using ProcessBlock =
      std::function<void(std::shared_ptr<VISHTTPLocalRequests> request, Completion completion)>;

  virtual ~VISHTTPLocalServers() = default;
  // A new, stopped server for the given cryptography manager.
  virtual std::shared_ptr<VISHTTPLocalServers> createNewServer(
      std::shared_ptr<VISCryptographyManagers> cryptographyManager) = 0;
  // Registers the handler of a method ("GET", "POST", "OPTIONS"); requests reach it as
  // VISHTTPLocalServerRequest. Must be called before start.
  virtual void addDefaultHandlerForMethod(const std::string& method, ProcessBlock block) = 0;
  [[nodiscard]] virtual bool start(uint16_t port, VISError* error = nullptr) = 0;
  // Closes the port at once; answers being written on open connections are completed, and a
  // connection kept alive is answered nothing more. Safe to call from one of this server's own
  // handlers.
  virtual void stop() = 0;
  // The configured port; 0 before a start.
  virtual uint16_t port() const = 0;
};
