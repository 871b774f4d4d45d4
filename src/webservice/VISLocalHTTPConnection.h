#pragma once

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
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
// response. Everything but the handler runs on the connection's strand.
class VISLocalHTTPConnection : public std::enable_shared_from_this<VISLocalHTTPConnection> {
 public:
  using ResponseCompletion = std::function<void(std::unique_ptr<VISHTTPMessageResponse>)>;

  // Serves an accepted socket; `refuse` answers its first request 503 (the listener is full).
  // `loop` is the runtime's loop the socket belongs to, which counts the connection.
  static void serve(std::shared_ptr<VISHTTPLocalServerRuntime> runtime, size_t listener,
                    size_t loop, boost::asio::ip::tcp::socket socket, bool refuse);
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

  // From any thread, under the listener's mutex: since when the connection waits for a request
  // (or its TLS handshake), none while it is busy or already chosen to be closed; whether bytes
  // of a next request have arrived unread; choosing it to be closed.
  std::optional<std::chrono::steady_clock::time_point> idleSince() const;
  bool hasUnreadBytes() const;
  void markEvicted() { evicted_ = true; }
  // The connection's strand, where everything below runs.
  virtual boost::asio::any_io_executor executor() = 0;
  // Closes a connection chosen to make room, unless a request has begun meanwhile; whether it
  // did.
  [[nodiscard]] virtual bool closeIfIdle() = 0;
  // A stop closes a connection that is not being answered.
  virtual void closeIfClosable() = 0;
  // Whether a stop may close it now: it is not being answered.
  virtual bool closable() const = 0;
  virtual void close() = 0;

 protected:
  VISLocalHTTPConnection(std::shared_ptr<VISHTTPLocalServerRuntime> runtime, size_t listener,
                         size_t loop, bool refusing, int descriptor);
  virtual void start() = 0;
  void enlist();
  void delist();
  // No longer counted by its loop: it is closing.
  void leaveLoop();
  void setIdle(bool idle);

  std::shared_ptr<VISHTTPLocalServerRuntime> runtime_;
  const VISLocalHTTPServerContext& context_;
  size_t listener_;
  size_t loop_;
  bool onLoop_ = true;  // counted by its loop until it closes or lingers
  bool refusing_;
  std::atomic<bool> evicted_{false};

 private:
  const int descriptor_;
  // steady_clock ticks since the connection became idle; 0 while it is busy.
  std::atomic<std::chrono::steady_clock::rep> idleSince_{0};
  std::optional<std::list<VISLocalHTTPConnection*>::iterator> entry_;
};
