#include "webservice/VISHTTPLocalServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>

#include "foundation/VISErrors.h"
#include "foundation/VISPointerHelpers.h"
#include "webservice/VISHTTPLocalServerRequest.h"
#include "webservice/VISHTTPLocalServerResponse.h"
#include "webservice/VISLocalHTTPConnection.h"

namespace {

// The server whose handler runs on this thread, so that a handler that stops its own server
// does not wait for itself.
thread_local const void* tlsServingContext = nullptr;

struct ServingScope {
  explicit ServingScope(const void* context) { tlsServingContext = context; }
  ~ServingScope() { tlsServingContext = nullptr; }
};

VISHTTPMessage messageFrom(const httplib::Request& request) {
  VISHTTPMessage message;
  message.method = request.method;
  message.target = request.target.empty() ? request.path : request.target;
  message.version = request.version.empty() ? "HTTP/1.1" : request.version;
  for (const auto& [name, value] : request.headers) {
    std::string existing = message.header(name);
    message.setHeader(name, existing.empty() ? value : existing + ", " + value);
  }
  return message;
}

template <class T, void (*Free)(T*)>
struct OpenSSLDeleter {
  void operator()(T* p) const { Free(p); }
};
using X509Ref = std::unique_ptr<X509, OpenSSLDeleter<X509, X509_free>>;
using KeyRef = std::unique_ptr<EVP_PKEY, OpenSSLDeleter<EVP_PKEY, EVP_PKEY_free>>;
using BIORef = std::unique_ptr<BIO, OpenSSLDeleter<BIO, BIO_free_all>>;

X509Ref readCertificate(const std::string& pem) {
  BIORef bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return X509Ref(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

KeyRef readKey(const std::string& pem) {
  BIORef bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  return KeyRef(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

bool setUpContext(SSL_CTX& context, const VISServerIdentity& identity) {
  X509Ref certificate = readCertificate(identity.certificatePEM);
  KeyRef key = readKey(identity.privateKeyPEM);
  if (!certificate || !key) return false;
  SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
  SSL_CTX_set_options(&context,
                      SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
  if (SSL_CTX_use_certificate(&context, certificate.get()) != 1) return false;
  if (SSL_CTX_use_PrivateKey(&context, key.get()) != 1) return false;
  if (SSL_CTX_check_private_key(&context) != 1) return false;
  for (const std::string& pem : identity.chainPEM) {
    X509Ref extra = readCertificate(pem);
    if (!extra || SSL_CTX_add1_chain_cert(&context, extra.get()) != 1) return false;
  }
  return true;
}

// Whether this host can listen on the IPv6 loopback at all (some hosts have IPv6 switched off).
bool hasIPv6Loopback() {
  int probe = socket(AF_INET6, SOCK_STREAM, 0);
  if (probe < 0) return false;
  int yes = 1;
  setsockopt(probe, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  address.sin6_port = 0;
  bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return bound;
}

}  // namespace

// The state of one start: whether the server has been stopped, the answers being made and the
// connections that are open. A stopped server answers nothing more.
struct VISHTTPLocalServer::Serving {
  std::mutex mutex;
  std::condition_variable answered;
  bool stopped = false;
  int answering = 0;
  std::atomic<int> connections{0};

  bool enter() {
    std::lock_guard<std::mutex> guard(mutex);
    if (stopped) return false;
    ++answering;
    return true;
  }
  void leave() {
    std::lock_guard<std::mutex> guard(mutex);
    --answering;
    answered.notify_all();
  }
  void stop() {
    std::lock_guard<std::mutex> guard(mutex);
    stopped = true;
  }
  void waitForAnswers() {
    std::unique_lock<std::mutex> lock(mutex);
    answered.wait(lock, [&] { return answering == 0; });
  }
};

namespace {

// The facility's worker pool, counting the connections it serves (one task per connection).
class CountingThreadPool : public httplib::TaskQueue {
 public:
  CountingThreadPool(size_t workers, std::shared_ptr<VISHTTPLocalServer::Serving> serving)
      : pool_(workers), serving_(std::move(serving)) {}
  void enqueue(std::function<void()> task) override {
    ++serving_->connections;
    pool_.enqueue([task = std::move(task), serving = serving_] {
      task();
      --serving->connections;
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
  std::shared_ptr<VISHTTPLocalServer::Serving> serving_;
};

struct AnswerScope {
  explicit AnswerScope(VISHTTPLocalServer::Serving& serving)
      : serving_(serving), entered_(serving.enter()) {}
  ~AnswerScope() {
    if (entered_) serving_.leave();
  }
  VISHTTPLocalServer::Serving& serving_;
  bool entered_;
};

}  // namespace

struct VISHTTPLocalServer::Listener {
  std::shared_ptr<httplib::Server> server;
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> ended;
};

VISHTTPLocalServer::VISHTTPLocalServer(std::shared_ptr<VISCryptographyManagers> cryptographyManager,
                                       std::shared_ptr<VISLogging> log)
    : cryptographyManager_(std::move(cryptographyManager)),
      log_(std::move(log)),
      context_(std::make_shared<VISLocalHTTPServerContext>()) {
  context_->log = log_;
}

VISHTTPLocalServer::~VISHTTPLocalServer() {
  stop();
}

std::shared_ptr<VISHTTPLocalServers> VISHTTPLocalServer::createNewServer(
    std::shared_ptr<VISCryptographyManagers> cryptographyManager) {
  return std::make_shared<VISHTTPLocalServer>(std::move(cryptographyManager), log_);
}

void VISHTTPLocalServer::addDefaultHandlerForMethod(const std::string& method, ProcessBlock block) {
  // The handler is kept by the context itself and runs only through it: a plain pointer, so
  // that the context does not own itself.
  const VISLocalHTTPServerContext* context = context_.get();
  context_->handlers[method] = [block, context](const VISHTTPMessage& message,
                                                VISLocalHTTPServerContext::MessageCompletion done) {
    auto request = std::make_shared<VISHTTPLocalServerRequest>(message, context->secure);
    std::shared_ptr<VISHTTPLocalResponses> kept;
    block(request, [&kept](std::shared_ptr<VISHTTPLocalResponses> response) { kept = response; });
    if (kept) done(kept->response());
  };
}

std::shared_ptr<httplib::Server> VISHTTPLocalServer::makeServer(VISError* error) {
  if (!context_->secure) return std::make_shared<httplib::Server>();
  if (!context_->identity) {
    VISErrors::setError(error, 1012, "The localhost certificate is not installed");
    return nullptr;
  }
  VISServerIdentity identity = *context_->identity;
  auto server = std::make_shared<httplib::SSLServer>(
      [identity](SSL_CTX& context) { return setUpContext(context, identity); });
  if (!server->is_valid()) {
    VISErrors::setError(error, 1012, "The localhost certificate is not installed");
    return nullptr;
  }
  return server;
}

void VISHTTPLocalServer::configure(httplib::Server& server) {
  std::shared_ptr<Serving> serving = serving_;
  server.new_task_queue = [serving] { return new CountingThreadPool(kWorkerCount, serving); };
  server.set_payload_max_length(kMaximumRequestBodyLength);
  server.set_keep_alive_max_count(kKeepAliveRequestCount);
  server.set_keep_alive_timeout(kKeepAliveIdleSeconds);
  // An answer leaves in more than one write; without this the rest waits for the client's
  // delayed acknowledgement. Accepted sockets take it from the listening socket.
  server.set_tcp_nodelay(true);
  // The facility's default also sets SO_REUSEPORT, which would let a second server share a port
  // that is in use; a taken port must fail to open.
  server.set_socket_options([](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // The facility's own refusals (413, 404 for other methods, 400) and the agent's 405 and 503
  // must be readable by the page too.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& response) {
        for (const auto& [name, value] : VISHTTPLocalServerResponse::accessControlHeaders()) {
          if (!response.has_header(name.c_str())) response.set_header(name, value);
        }
        return httplib::Server::HandlerResponse::Unhandled;
      }));
  // A declared length above the limit is refused before any of the body is read.
  server.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
    const std::string length = request.get_header_value("Content-Length");
    if (length.empty() || length.find_first_not_of("0123456789") != std::string::npos ||
        length.size() > 18 || std::stoull(length) <= kMaximumRequestBodyLength) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    response.status = 413;
    response.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  });
  std::shared_ptr<const VISLocalHTTPServerContext> context = context_;
  auto serve = [context, serving](const httplib::Request& request, httplib::Response& response,
                                  const httplib::ContentReader* reader) {
    AnswerScope answer(*serving);
    if (!answer.entered_) {
      // A request on a connection kept alive past the stop.
      response.status = 503;
      response.set_header("Connection", "close");
      return;
    }
    ServingScope scope(context.get());
    VISLocalHTTPConnection connection(context);
    if (!connection.supportsMethod(request.method, request.path)) {
      // The facility routes HEAD to the GET handlers; unanswered it would go out as 200.
      response.status = 405;
      return;
    }
    connection.beginRequest(messageFrom(request));
    if (reader && connection.expectsRequestBodyFromMethod(request.method, request.path)) {
      bool appended = true;
      bool complete = (*reader)([&](const char* data, size_t length) {
        appended = connection.processBodyData(data, length);
        return appended;
      });
      if (!complete || !appended) {
        // The facility has set 413 for a body above the limit; anything else is a broken body.
        if (response.status != 413) response.status = appended ? 400 : 500;
        return;
      }
    }
    std::unique_ptr<VISHTTPMessageResponse> message =
        connection.httpResponseForMethod(request.method, request.target);
    if (message) {
      message->writeTo(response);
    } else {
      response.status = 404;
    }
  };
  for (const auto& [method, handler] : context_->handlers) {
    if (method == "GET") {
      server.Get(
          ".*", [serve](const httplib::Request& q, httplib::Response& r) { serve(q, r, nullptr); });
    } else if (method == "OPTIONS") {
      server.Options(
          ".*", [serve](const httplib::Request& q, httplib::Response& r) { serve(q, r, nullptr); });
    } else if (method == "POST") {
      server.Post(".*", [serve](const httplib::Request& q, httplib::Response& r,
                                const httplib::ContentReader& reader) { serve(q, r, &reader); });
    }
  }
}

bool VISHTTPLocalServer::openListener(const std::string& host, VISError* error) {
  std::shared_ptr<httplib::Server> server = makeServer(error);
  if (!server) return false;
  configure(*server);
  errno = 0;
  bool bound;
  // Port 0 asks the system for a free port, which the further listeners then share.
  if (port_ == 0) {
    int chosen = server->bind_to_any_port(host);
    bound = chosen > 0;
    if (bound) port_ = static_cast<uint16_t>(chosen);
  } else {
    bound = server->bind_to_port(host, port_);
  }
  if (!bound) {
    int code = errno ? errno : EADDRINUSE;
    VISPointerHelpers::set(error,
                           VISError::make(VISError::kPosixDomain, code, std::strerror(code)));
    return false;
  }
  auto listener = std::make_shared<Listener>();
  listener->server = server;
  auto ended = std::make_shared<std::atomic<bool>>(false);
  listener->ended = ended;
  listener->thread = std::thread([server, ended] {
    server->listen_after_bind();
    *ended = true;
  });
  // stop() only closes a socket the listen loop has begun to watch.
  while (!server->is_running() && !*ended) std::this_thread::yield();
  listeners_.push_back(listener);
  return true;
}

bool VISHTTPLocalServer::start(uint16_t port, VISError* error) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!listeners_.empty()) {
    VISErrors::setError(error, 1005, "The local server is already running");
    return false;
  }
  port_ = port;
  serving_ = std::make_shared<Serving>();
  context_->secure = cryptographyManager_ && cryptographyManager_->isSecure();
  context_->identity.reset();
  if (context_->secure) context_->identity = cryptographyManager_->getServerCertificates();
  if (!openListener("127.0.0.1", error)) {
    return false;
  }
  // Browsers try ::1 first for "localhost". Where this host has the IPv6 loopback, a port that
  // another program holds there would receive the pages' requests, so the port counts as taken.
  VISError ipv6Error;
  if (!openListener("::1", &ipv6Error) && hasIPv6Loopback()) {
    std::vector<std::shared_ptr<Listener>> opened;
    opened.swap(listeners_);
    release(std::move(opened));
    if (ipv6Error.domain != VISError::kPosixDomain) {
      ipv6Error = VISError::make(VISError::kPosixDomain, EADDRINUSE, std::strerror(EADDRINUSE));
    }
    VISPointerHelpers::set(error, ipv6Error);
    return false;
  }
  return true;
}

void VISHTTPLocalServer::stop() {
  std::vector<std::shared_ptr<Listener>> listeners;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    listeners.swap(listeners_);
  }
  release(std::move(listeners));
}

// Closes the ports at once and waits for the answers being made. A connection kept alive holds
// its worker until its idle time-out, so when connections are open the listen loops are left
// to end in the background.
void VISHTTPLocalServer::release(std::vector<std::shared_ptr<Listener>> listeners) {
  if (listeners.empty()) return;
  bool onOwnThread = tlsServingContext == context_.get();
  serving_->stop();
  for (auto& listener : listeners) listener->server->stop();
  // A handler that stops its own server does not wait for the others: one of them may be
  // waiting for what that handler holds.
  if (!onOwnThread) serving_->waitForAnswers();
  bool connectionsOpen = onOwnThread || serving_->connections > 0;
  for (auto& listener : listeners) {
    if (!listener->thread.joinable()) continue;
    if (connectionsOpen && !*listener->ended) {
      std::thread reaper([listener] { listener->thread.join(); });
      reaper.detach();
    } else {
      listener->thread.join();
    }
  }
}
