#include "webservice/VISLocalHTTPConnection.h"

#include <malloc.h>
#include <strings.h>
#include <sys/ioctl.h>

#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/basic_parser.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <cstdio>

#include "foundation/VISLogging.h"
#include "webservice/VISHTTPLocalServer.h"
#include "webservice/VISHTTPLocalServerResponse.h"
#include "webservice/VISHTTPLocalServerRuntime.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

namespace {

// After a request of this size the allocator is asked to give the freed memory back.
constexpr size_t kLargeRequestLength = 1024 * 1024;
// A connection being closed after a refusal reads what the client still sends for this long, so
// that the refusal is not lost to a reset.
constexpr int kLingerSeconds = 2;
constexpr size_t kReadChunk = 16 * 1024;

// Reads one request head and body straight into the agent's message: repeated fields are
// joined, the field count is limited, and body bytes go to the connection's hook.
class RequestParser : public http::basic_parser<true> {
 public:
  explicit RequestParser(VISLocalHTTPConnection& connection) : connection_(connection) {
    header_limit(static_cast<std::uint32_t>(VISHTTPLocalServer::kMaximumHeadLength));
    body_limit(VISHTTPLocalServer::kMaximumRequestBodyLength);
  }

  VISHTTPMessage message;
  bool keepsBody = false;
  bool brokenBody = false;

 private:
  void on_request_impl(http::verb, beast::string_view method, beast::string_view target,
                       int version, error_code&) override {
    message.method.assign(method.data(), method.size());
    message.target.assign(target.data(), target.size());
    message.version = version == 10 ? "HTTP/1.0" : "HTTP/1.1";
  }
  void on_response_impl(int, beast::string_view, int, error_code& ec) override {
    ec = http::error::bad_method;
  }
  void on_field_impl(http::field, beast::string_view name, beast::string_view value,
                     error_code& ec) override {
    if (++fields_ > VISHTTPLocalServer::kMaximumHeaderFields) {
      ec = http::error::header_limit;
      return;
    }
    std::string key(name.data(), name.size());
    std::string existing = message.header(key);
    std::string text(value.data(), value.size());
    message.setHeader(key, existing.empty() ? text : existing + ", " + text);
  }
  void on_header_impl(error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& length, error_code&) override {
    if (keepsBody && length) message.body.reserve(static_cast<size_t>(*length));
  }
  size_t on_body_impl(beast::string_view body, error_code& ec) override { return take(body, ec); }
  void on_chunk_header_impl(std::uint64_t, beast::string_view, error_code&) override {}
  size_t on_chunk_body_impl(std::uint64_t, beast::string_view body, error_code& ec) override {
    return take(body, ec);
  }
  void on_finish_impl(error_code&) override {}

  size_t take(beast::string_view body, error_code& ec) {
    if (keepsBody && !connection_.processBodyData(message, body.data(), body.size())) {
      brokenBody = true;
      ec = http::error::body_limit;
    }
    return body.size();
  }

  VISLocalHTTPConnection& connection_;
  size_t fields_ = 0;
};

std::string reasonPhrase(int status) {
  beast::string_view phrase = http::obsolete_reason(static_cast<http::status>(status));
  return std::string(phrase.data(), phrase.size());
}

// The server's own answer (413, 431, 503, ...): no body, the cross-origin fields so that the
// page can read it.
std::unique_ptr<VISHTTPMessageResponse> refusal(int status) {
  VISHTTPMessage message;
  message.statusCode = status;
  for (const auto& [name, value] : VISHTTPLocalServerResponse::accessControlHeaders()) {
    message.setHeader(name, value);
  }
  return std::make_unique<VISHTTPMessageResponse>(message);
}

// One connection over a plain or a TLS stream; the two differ only in the handshake and the
// closing.
template <class Stream>
class Connection : public VISLocalHTTPConnection {
 public:
  static constexpr bool kSecure = !std::is_same_v<Stream, beast::tcp_stream>;

  Connection(std::shared_ptr<VISHTTPLocalServerRuntime> runtime, size_t listener, size_t loop,
             asio::ip::tcp::socket socket, bool refusing, asio::ssl::context* tls)
      : VISLocalHTTPConnection(std::move(runtime), listener, loop, refusing,
                               socket.native_handle()),
        stream_(makeStream(std::move(socket), tls)) {}
  // Out of the list before the socket closes, so that no one looks at its descriptor after.
  ~Connection() override { delist(); }

  asio::any_io_executor executor() override { return stream_.get_executor(); }

  void start() override {
    error_code ignored;
    lowest().socket().set_option(asio::ip::tcp::no_delay(true), ignored);
    // Reads made here, outside the stream's operations, never block the loop.
    lowest().socket().non_blocking(true, ignored);
    if constexpr (kSecure) {
      state_ = State::handshaking;
      setIdle(true);
      lowest().expires_after(std::chrono::seconds(VISHTTPLocalServer::kRequestHeadSeconds));
      auto self = shared();
      stream_.async_handshake(asio::ssl::stream_base::server, [self](const error_code& ec) {
        if (ec) return self->close();
        self->waitForRequest();
      });
    } else {
      waitForRequest();
    }
  }

  bool closable() const override {
    return state_ != State::handling && state_ != State::writing && state_ != State::closed;
  }

  bool closeIfIdle() override {
    if ((state_ == State::idle || state_ == State::handshaking) && !hasUnreadBytes()) {
      close();
      return true;
    }
    evicted_ = false;
    return false;
  }

  void closeIfClosable() override {
    if (closable()) close();
  }

  void close() override {
    if (state_ == State::closed) return;
    state_ = State::closed;
    setIdle(false);
    delist();
    // A session ended by the server without goodbye stays resumable from its cache.
    if constexpr (kSecure) SSL_set_shutdown(stream_.native_handle(), SSL_SENT_SHUTDOWN);
    error_code ignored;
    lowest().socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    lowest().close();
    idleTimer_.cancel();
  }

 private:
  enum class State { handshaking, idle, reading, handling, writing, closing, closed };

  static Stream makeStream(asio::ip::tcp::socket socket, asio::ssl::context* tls) {
    if constexpr (kSecure) {
      return Stream(beast::tcp_stream(std::move(socket)), *tls);
    } else {
      (void)tls;
      return Stream(std::move(socket));
    }
  }

  std::shared_ptr<Connection> shared() {
    return std::static_pointer_cast<Connection>(shared_from_this());
  }
  beast::tcp_stream& lowest() { return beast::get_lowest_layer(stream_); }

  void waitForRequest() {
    if (state_ == State::closed) return;
    if (runtime_->stopped()) return close();
    state_ = State::idle;
    setIdle(true);
    if (buffer_.size() > 0) return readHead();
    auto self = shared();
    if constexpr (kSecure) {
      lowest().expires_after(std::chrono::seconds(VISHTTPLocalServer::kKeepAliveIdleSeconds));
      stream_.async_read_some(buffer_.prepare(kReadChunk), [self](const error_code& ec, size_t n) {
        if (ec) return self->close();
        self->buffer_.commit(n);
        self->readHead();
      });
    } else {
      // Waits without reading, so that a request that has begun to arrive shows as unread
      // bytes until it is taken up here, and a connection chosen to make room is left alone.
      idleDeadline_ = std::chrono::steady_clock::now() +
                      std::chrono::seconds(VISHTTPLocalServer::kKeepAliveIdleSeconds);
      if (!idleTimerArmed_) armIdleTimer();
      lowest().socket().async_wait(asio::socket_base::wait_read,
                                   [self](const error_code& ec) { self->onReadable(ec); });
    }
  }

  // One timer serves all the idle times of a kept-alive connection: when it fires early (the
  // connection was busy meanwhile and is idle again) it waits on for the latest deadline.
  void armIdleTimer() {
    idleTimerArmed_ = true;
    idleTimer_.expires_at(idleDeadline_);
    auto self = shared();
    idleTimer_.async_wait([self](const error_code& ec) {
      self->idleTimerArmed_ = false;
      if (ec || self->state_ != State::idle) return;
      if (std::chrono::steady_clock::now() < self->idleDeadline_) return self->armIdleTimer();
      self->close();
    });
  }

  void onReadable(const error_code& ec) {
    if (state_ != State::idle) return;
    if (ec) return close();
    error_code read;
    size_t n = lowest().socket().read_some(buffer_.prepare(kReadChunk), read);
    if (read == asio::error::would_block) return waitForRequest();
    if (read) return close();
    buffer_.commit(n);
    readHead();
  }

  // The head, and then the body, are parsed from what has arrived; only when more is needed
  // does the connection read again.
  void readHead() {
    if (state_ == State::closed) return;
    state_ = State::reading;
    setIdle(false);
    parser_.emplace(*this);
    lowest().expires_after(std::chrono::seconds(VISHTTPLocalServer::kRequestHeadSeconds));
    parseHead();
  }

  void parseHead() {
    error_code ec;
    if (!parse(&ec, [this] { return parser_->is_header_done(); })) return onHead(ec);
    if (parser_->is_header_done()) return onHead({});
    readMore([](Connection& self) { self.parseHead(); });
  }

  // Feeds the parser until `enough` or until the bytes run out; false on a parse error.
  template <class Enough>
  bool parse(error_code* ec, Enough enough) {
    while (buffer_.size() > 0 && !enough()) {
      size_t used = parser_->put(buffer_.data(), *ec);
      buffer_.consume(used);
      if (*ec == http::error::need_more) {
        *ec = {};
        break;
      }
      if (*ec) return false;
    }
    return true;
  }

  // A connection that ends or times out before its request is complete is closed.
  template <class Next>
  void readMore(Next next) {
    auto self = shared();
    stream_.async_read_some(buffer_.prepare(kReadChunk),
                            [self, next](const error_code& ec, size_t n) {
                              if (self->state_ == State::closed) return;
                              if (ec) return self->close();
                              self->buffer_.commit(n);
                              next(*self);
                            });
  }

  void onHead(const error_code& ec) {
    if (state_ == State::closed) return;
    if (ec == http::error::header_limit) return refuse(431);
    if (ec == http::error::body_limit) return refuse(413);
    if (ec) return refuse(400);
    const VISHTTPMessage& request = parser_->message;
    if (refusing_ || runtime_->stopped()) return refuse(503);
    if (!supportsMethod(request.method, request.target)) {
      // HEAD would otherwise be taken for a GET whose answer has no body.
      return refuse(request.method == "HEAD" && supportsMethod("GET", request.target) ? 405 : 404);
    }
    parser_->keepsBody = expectsRequestBodyFromMethod(request.method, request.target);
    if (parser_->is_done()) return dispatch();
    if (strcasecmp(request.header("Expect").c_str(), "100-continue") == 0) {
      continueLine_ = "HTTP/1.1 100 Continue\r\n\r\n";
      lowest().expires_after(std::chrono::seconds(VISHTTPLocalServer::kWriteSeconds));
      auto self = shared();
      asio::async_write(stream_, asio::buffer(continueLine_), [self](const error_code& ec, size_t) {
        if (ec) return self->close();
        self->readBody();
      });
      return;
    }
    readBody();
  }

  void readBody() {
    lowest().expires_after(std::chrono::seconds(VISHTTPLocalServer::kRequestBodySeconds));
    parseBody();
  }

  void parseBody() {
    if (state_ == State::closed) return;
    error_code ec;
    if (!parse(&ec, [this] { return parser_->is_done(); })) {
      if (ec == http::error::body_limit) return refuse(parser_->brokenBody ? 500 : 413);
      return refuse(400);
    }
    if (parser_->is_done()) return dispatch();
    readMore([](Connection& self) { self.parseBody(); });
  }

  // Hands the complete request to the handler pool; the answer comes back through post.
  void dispatch() {
    state_ = State::handling;
    lowest().expires_never();
    keepAlive_ = parser_->keep_alive() && ++served_ < VISHTTPLocalServer::kKeepAliveRequestCount;
    auto request = std::make_shared<VISHTTPMessage>(std::move(parser_->message));
    parser_.reset();
    large_ = request->body.size() >= kLargeRequestLength;
    auto self = shared();
    std::shared_ptr<VISHTTPLocalServerRuntime> runtime = runtime_;
    runtime->beginAnswer();
    auto answered = std::make_shared<std::atomic<bool>>(false);
    auto answer = [self, runtime, answered](std::unique_ptr<VISHTTPMessageResponse> response) {
      if (answered->exchange(true)) return;
      std::shared_ptr<VISHTTPMessageResponse> kept(response ? std::move(response) : refusal(404));
      // Written at once when the handler answers on this connection's strand.
      runtime->dispatch(self->executor(), [self, kept] { self->write(*kept); });
      runtime->endAnswer();
    };
    bool large = large_;
    auto task = [self, runtime, request, answer, large]() mutable {
      if (runtime->stopped()) {
        answer(refusal(503));
      } else {
        try {
          self->httpResponseForMethod(std::move(*request), answer);
        } catch (...) {
          answer(refusal(500));
        }
      }
      // The allocator keeps what a large request freed unless asked to give it back.
      request.reset();
      if (large) malloc_trim(0);
    };
    // The pages never wait: they are answered here, without a hand-over to another thread.
    if (request->method != "POST") return task();
    // Only POST may wait for the Orvia server. It waits on this loop thread while another one
    // stays free for the other connections, else in the pool; both count as waiting requests.
    bool queued = true;
    if (runtime->holdLoop()) {
      if (runtime->pool().enterWaiting()) {
        task();
        runtime->pool().leaveWaiting();
      } else {
        queued = false;
      }
      runtime->releaseLoop();
    } else {
      queued = runtime->pool().runWaiting(task);
    }
    if (!queued) {
      runtime->endAnswer();
      keepAlive_ = false;
      write(*refusal(503));
    }
  }

  void write(const VISHTTPMessageResponse& response) {
    if (state_ == State::closed) return;
    static const std::string kClosing = "Connection: close\r\n";
    static const std::string kKeptAlive =
        "Keep-Alive: timeout=" + std::to_string(VISHTTPLocalServer::kKeepAliveIdleSeconds) +
        ", max=" + std::to_string(VISHTTPLocalServer::kKeepAliveRequestCount) + "\r\n";
    bool closing = !keepAlive_ || runtime_->stopped();
    send(response.wireText(reasonPhrase(response.status()), closing ? kClosing : kKeptAlive),
         closing);
  }

  void send(std::string wire, bool closing) {
    state_ = State::writing;
    out_ = std::move(wire);
    size_t sent = 0;
    if constexpr (!kSecure) {
      // An answer that fits the socket's buffer is written at once, without an operation and
      // its timer.
      error_code ec;
      sent = lowest().socket().write_some(asio::buffer(out_), ec);
      if (ec == asio::error::would_block) {
        sent = 0;
      } else if (ec || sent == out_.size()) {
        return afterWrite(ec, closing, true);
      }
    }
    lowest().expires_after(std::chrono::seconds(VISHTTPLocalServer::kWriteSeconds));
    auto self = shared();
    asio::async_write(
        stream_, asio::buffer(out_.data() + sent, out_.size() - sent),
        [self, closing](const error_code& ec, size_t) { self->afterWrite(ec, closing, false); });
  }

  // `atOnce`: still within the handler's call, where a next request already read is taken up
  // later, so that pipelined requests do not nest.
  void afterWrite(const error_code& ec, bool closing, bool atOnce) {
    if (out_.capacity() > kReadChunk) std::string().swap(out_);
    if (large_) {
      large_ = false;
      if (buffer_.capacity() > 2 * kReadChunk) buffer_.shrink_to_fit();
    }
    if (ec) return close();
    if (closing) return linger();
    if (atOnce && buffer_.size() > 0) {
      auto self = shared();
      return asio::post(executor(), [self] { self->waitForRequest(); });
    }
    waitForRequest();
  }

  // The server's own answer; the connection ends after it.
  void refuse(int status) {
    keepAlive_ = false;
    parser_.reset();
    write(*refusal(status));
  }

  // Ends the connection after its last answer: TLS says goodbye, then what the client still
  // sends is read and dropped for a moment so that the answer reaches it.
  void linger() {
    if (state_ == State::closed) return;
    state_ = State::closing;
    // What is left waits for no handler: the loop may take a new connection in its place.
    leaveLoop();
    lowest().expires_after(std::chrono::seconds(kLingerSeconds));
    auto self = shared();
    if constexpr (kSecure) {
      stream_.async_shutdown([self](const error_code&) { self->close(); });
    } else {
      error_code ignored;
      lowest().socket().shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
      drain();
    }
  }

  void drain() {
    auto self = shared();
    buffer_.consume(buffer_.size());
    stream_.async_read_some(buffer_.prepare(kReadChunk), [self](const error_code& ec, size_t) {
      if (ec) return self->close();
      self->drain();
    });
  }

  Stream stream_;
  asio::steady_timer idleTimer_{stream_.get_executor()};
  std::chrono::steady_clock::time_point idleDeadline_;
  bool idleTimerArmed_ = false;
  beast::flat_buffer buffer_;
  std::optional<RequestParser> parser_;
  State state_ = State::idle;
  size_t served_ = 0;
  bool keepAlive_ = true;
  bool large_ = false;
  std::string out_;
  std::string continueLine_;
};

}  // namespace

VISLocalHTTPConnection::VISLocalHTTPConnection(std::shared_ptr<VISHTTPLocalServerRuntime> runtime,
                                               size_t listener, size_t loop, bool refusing,
                                               int descriptor)
    : runtime_(std::move(runtime)),
      context_(runtime_->context()),
      listener_(listener),
      loop_(loop),
      refusing_(refusing),
      descriptor_(descriptor) {}

void VISLocalHTTPConnection::serve(std::shared_ptr<VISHTTPLocalServerRuntime> runtime,
                                   size_t listener, size_t loop, asio::ip::tcp::socket socket,
                                   bool refuse) {
  std::shared_ptr<VISLocalHTTPConnection> connection;
  if (asio::ssl::context* tls = runtime->tls()) {
    using Secure = Connection<beast::ssl_stream<beast::tcp_stream>>;
    connection = std::make_shared<Secure>(runtime, listener, loop, std::move(socket), refuse, tls);
  } else {
    connection = std::make_shared<Connection<beast::tcp_stream>>(
        runtime, listener, loop, std::move(socket), refuse, nullptr);
  }
  // Listed here, in the order of accepting, so that the first accepted is the oldest idle one.
  connection->enlist();
  asio::post(connection->executor(), [connection] { connection->start(); });
}

void VISLocalHTTPConnection::enlist() {
  auto& listener = runtime_->listener(listener_);
  setIdle(true);
  std::lock_guard<std::mutex> guard(listener.mutex);
  if (refusing_) {
    ++listener.refusing;
    return;
  }
  entry_ = listener.connections.insert(listener.connections.end(), this);
}

void VISLocalHTTPConnection::leaveLoop() {
  if (!onLoop_) return;
  onLoop_ = false;
  runtime_->leaveLoop(loop_);
}

void VISLocalHTTPConnection::delist() {
  leaveLoop();
  auto& listener = runtime_->listener(listener_);
  std::lock_guard<std::mutex> guard(listener.mutex);
  if (refusing_) {
    --listener.refusing;
    refusing_ = false;
    return;
  }
  if (entry_) listener.connections.erase(*entry_);
  entry_.reset();
}

void VISLocalHTTPConnection::setIdle(bool idle) {
  if (!idle) {
    idleSince_ = 0;
  } else if (idleSince_ == 0) {
    // Never 0 itself, which stands for busy.
    idleSince_ = std::max<std::chrono::steady_clock::rep>(
        1, std::chrono::steady_clock::now().time_since_epoch().count());
  }
}

std::optional<std::chrono::steady_clock::time_point> VISLocalHTTPConnection::idleSince() const {
  std::chrono::steady_clock::rep since = idleSince_;
  if (since == 0 || evicted_) return std::nullopt;
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(since));
}

bool VISLocalHTTPConnection::hasUnreadBytes() const {
  int unread = 0;
  return ioctl(descriptor_, FIONREAD, &unread) == 0 && unread > 0;
}

bool VISLocalHTTPConnection::supportsMethod(const std::string& method,
                                            const std::string& /*path*/) const {
  return context_.handlers.count(method) > 0;
}

bool VISLocalHTTPConnection::expectsRequestBodyFromMethod(const std::string& method,
                                                          const std::string& /*path*/) const {
  return method == "POST";
}

bool VISLocalHTTPConnection::processBodyData(VISHTTPMessage& request, const char* data,
                                             size_t length) {
  if (request.appendBody(data, length)) return true;
  if (context_.log) {
    char text[256];
    std::snprintf(text, sizeof text, "%s[%p]: %s - Couldn't append bytes!",
                  "VISLocalHTTPConnection.cpp", static_cast<const void*>(this), "processBodyData");
    context_.log->writeLogEntry(text, 0);
  }
  return false;
}

void VISLocalHTTPConnection::httpResponseForMethod(VISHTTPMessage request,
                                                   ResponseCompletion done) {
  auto handler = context_.handlers.find(request.method);
  if (handler == context_.handlers.end()) return done(nullptr);
  // The handler may answer later and from another thread; one that drops its completion
  // uncalled gets the not-found answer.
  struct Pending {
    ResponseCompletion done;
    ~Pending() {
      if (done) done(nullptr);
    }
  };
  auto pending = std::make_shared<Pending>();
  pending->done = std::move(done);
  handler->second(std::move(request), [pending](const VISHTTPMessage& response) {
    if (!pending->done) return;
    ResponseCompletion done = std::move(pending->done);
    pending->done = nullptr;
    done(std::make_unique<VISHTTPMessageResponse>(response));
  });
}

bool VISLocalHTTPConnection::isSecureServer() const {
  return context_.secure;
}

std::optional<VISServerIdentity> VISLocalHTTPConnection::sslIdentityAndCertificates() const {
  return context_.identity;
}
