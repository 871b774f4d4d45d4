#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>

#include "webservice/VISHTTPMessageResponse.h"
#include "webservice/VISLocalHTTPServerContext.h"

class VISHTTPLocalServerRuntime;

// One connection of the local server, plain or TLS over one code path. Its hooks are consulted
// in the order of a request's life: method support, body expectation, body pieces, the
// response. Everything but the handler runs on the server's event loop.
class VISLocalHTTPConnection : public std::enable_shared_from_this<VISLocalHTTPConnection> {
 public:
  using ResponseCompletion = std::function<void(std::unique_ptr<VISHTTPMessageResponse>)>;

  // Serves an accepted socket; `refuse` answers its first request 503 (the listener is full).
  static void serve(std::shared_ptr<VISHTTPLocalServerRuntime> runtime, size_t listener,
                    boost::asio::ip::tcp::socket socket, bool refuse);
  virtual ~VISLocalHTTPConnection() = default;

  // A method is supported when a handler is registered for it; the path plays no part.
  bool supportsMethod(const std::string& method, const std::string& path) const;
  // POST expects a body; the bodies of other methods are read and dropped.
  bool expectsRequestBodyFromMethod(const std::string& method, const std::string& path) const;
  bool processBodyData(VISHTTPMessage& request, const char* data, size_t length);
  // Calls the method's handler and hands its answer to `done` (none when no handler is
  // registered or the handler dropped its completion).
  void httpResponseForMethod(VISHTTPMessage request, ResponseCompletion done);
  bool isSecureServer() const;
  std::optional<VISServerIdentity> sslIdentityAndCertificates() const;

  // On the event loop: whether the connection waits for a request (or its TLS handshake), since
  // when, and closing it.
  bool idle() const { return idle_; }
  std::chrono::steady_clock::time_point idleSince() const { return idleSince_; }
  // Whether a stop may close it now: it is not being answered.
  virtual bool closable() const = 0;
  virtual void close() = 0;

 protected:
  VISLocalHTTPConnection(std::shared_ptr<VISHTTPLocalServerRuntime> runtime, size_t listener,
                         bool refusing);
  void enlist();
  void delist();
  void setIdle(bool idle);

  std::shared_ptr<VISHTTPLocalServerRuntime> runtime_;
  const VISLocalHTTPServerContext& context_;
  size_t listener_;
  bool refusing_;

 private:
  bool idle_ = false;
  std::chrono::steady_clock::time_point idleSince_;
  std::optional<std::list<VISLocalHTTPConnection*>::iterator> entry_;
};
