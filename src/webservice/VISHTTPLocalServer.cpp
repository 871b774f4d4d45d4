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

struct VISHTTPLocalServer::Listener {
  std::shared_ptr<httplib::Server> server;
  std::thread thread;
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
  std::shared_ptr<VISLocalHTTPServerContext> context = context_;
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
  server.set_payload_max_length(kMaximumRequestBodyLength);
  server.set_keep_alive_timeout(1);
  // The facility's default also sets SO_REUSEPORT, which would let a second server share a port
  // that is in use; a taken port must fail to open.
  server.set_socket_options([](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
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
  auto serve = [context](const httplib::Request& request, httplib::Response& response,
                         const httplib::ContentReader* reader) {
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
    std::unique_ptr<VISHTTPMessageResponse> answer =
        connection.httpResponseForMethod(request.method, request.target);
    if (answer) {
      answer->writeTo(response);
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
    for (auto& listener : listeners_) listener->server->stop();
    for (auto& listener : listeners_) {
      if (listener->thread.joinable()) listener->thread.join();
    }
    listeners_.clear();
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
  for (auto& listener : listeners) listener->server->stop();
  bool onOwnThread = tlsServingContext == context_.get();
  for (auto& listener : listeners) {
    if (!listener->thread.joinable()) continue;
    if (onOwnThread) {
      // The listen loop waits for this very handler; let it finish after the answer is written.
      std::thread reaper([listener] { listener->thread.join(); });
      reaper.detach();
    } else {
      listener->thread.join();
    }
  }
}
