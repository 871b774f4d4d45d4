#include "webservice/VISHTTPLocalServer.h"

#include <malloc.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ssl/context.hpp>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "foundation/VISErrors.h"
#include "foundation/VISPointerHelpers.h"
#include "webservice/VISHTTPLocalServerRequest.h"
#include "webservice/VISHTTPLocalServerResponse.h"
#include "webservice/VISHTTPLocalServerRuntime.h"

namespace asio = boost::asio;

namespace {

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

// TLS 1.2 only with forward secrecy and an AEAD cipher; TLS 1.3 takes OpenSSL's own suites.
constexpr const char* kTLS12Ciphers =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";
// A page's later connections resume their session (tickets, or the server's cache) for this long.
constexpr long kSessionSeconds = 3600;
constexpr unsigned char kSessionContext[] = "orvia-local-service";

bool setUpContext(SSL_CTX& context, const VISServerIdentity& identity) {
  X509Ref certificate = readCertificate(identity.certificatePEM);
  KeyRef key = readKey(identity.privateKeyPEM);
  if (!certificate || !key) return false;
  SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
  SSL_CTX_set_options(&context, SSL_OP_NO_COMPRESSION | SSL_OP_CIPHER_SERVER_PREFERENCE |
                                    SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION |
                                    SSL_OP_NO_RENEGOTIATION);
  SSL_CTX_clear_options(&context, SSL_OP_NO_TICKET);
  if (SSL_CTX_set_cipher_list(&context, kTLS12Ciphers) != 1) return false;
  SSL_CTX_set_session_cache_mode(&context, SSL_SESS_CACHE_SERVER);
  SSL_CTX_set_session_id_context(&context, kSessionContext, sizeof kSessionContext - 1);
  SSL_CTX_set_timeout(&context, kSessionSeconds);
  // Idle kept-alive connections give their read and write buffers back.
  SSL_CTX_set_mode(&context, SSL_MODE_RELEASE_BUFFERS);
  if (SSL_CTX_use_certificate(&context, certificate.get()) != 1) return false;
  if (SSL_CTX_use_PrivateKey(&context, key.get()) != 1) return false;
  if (SSL_CTX_check_private_key(&context) != 1) return false;
  for (const std::string& pem : identity.chainPEM) {
    X509Ref extra = readCertificate(pem);
    if (!extra || SSL_CTX_add1_chain_cert(&context, extra.get()) != 1) return false;
  }
  return true;
}

std::unique_ptr<asio::ssl::context> makeTLS(const VISServerIdentity& identity) {
  auto tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
  if (!setUpContext(*tls->native_handle(), identity)) return nullptr;
  return tls;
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

// Request bodies of up to 8 MiB pass through the handler threads. glibc's allocator raises its
// thresholds after the first large block and then keeps up to twice its size at the top of
// each thread's arena; with fixed thresholds large blocks are mapped and given back on free,
// and an arena's top is returned beyond 1 MiB.
void keepLargeBlocksReturnable() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
  });
}

// Each service may hold its listeners' full share of connections; a desktop session's usual
// soft limit of 1024 descriptors would run out before them, and with it the agent's files.
void makeRoomForConnections() {
  static std::once_flag once;
  std::call_once(once, [] {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted = 8192;
    if (limit.rlim_cur >= wanted) return;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(limit.rlim_max, wanted);
    setrlimit(RLIMIT_NOFILE, &limit);
  });
}

}  // namespace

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
  context_->handlers[method] = [block, context](VISHTTPMessage message,
                                                VISLocalHTTPServerContext::MessageCompletion done) {
    auto request = std::make_shared<VISHTTPLocalServerRequest>(std::move(message), context->secure);
    block(request, [done](std::shared_ptr<VISHTTPLocalResponses> response) {
      if (response) done(response->response());
    });
  };
}

uint16_t VISHTTPLocalServer::port() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return port_;
}

bool VISHTTPLocalServer::start(uint16_t port, VISError* error) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (runtime_) {
    return VISErrors::fail(error, VISErrorBadRequest, "The local server is already running");
  }
  port_ = port;
  context_->secure = cryptographyManager_ && cryptographyManager_->isSecure();
  context_->identity.reset();
  std::unique_ptr<asio::ssl::context> tls;
  if (context_->secure) {
    context_->identity = cryptographyManager_->getServerCertificates();
    if (context_->identity) tls = makeTLS(*context_->identity);
    if (!tls) {
      return VISErrors::fail(error, VISErrorNoLocalhostCertificate,
                             "The localhost certificate is not installed");
    }
  }
  keepLargeBlocksReturnable();
  makeRoomForConnections();
  auto runtime = std::make_shared<VISHTTPLocalServerRuntime>(context_, std::move(tls));
  // Port 0 asks the system for a free port, which the IPv6 listener then shares.
  if (!runtime->listen(asio::ip::address_v4::loopback(), &port_, error)) return false;
  // Browsers try ::1 first for "localhost". Where this host has the IPv6 loopback, a port that
  // another program holds there would receive the pages' requests, so the port counts as taken.
  // A port in use says so itself; only another failure asks whether the host has ::1 at all
  // (the probe's own port may be short when many ports are in use).
  VISError ipv6Error;
  uint16_t ipv6Port = port_;
  if (!runtime->listen(asio::ip::address_v6::loopback(), &ipv6Port, &ipv6Error) &&
      (ipv6Error.code == EADDRINUSE || hasIPv6Loopback())) {
    if (ipv6Error.domain != VISError::kPosixDomain) {
      ipv6Error = VISError::make(VISError::kPosixDomain, EADDRINUSE, std::strerror(EADDRINUSE));
    }
    VISPointerHelpers::set(error, ipv6Error);
    return false;
  }
  runtime->run();
  runtime_ = std::move(runtime);
  return true;
}

void VISHTTPLocalServer::stop() {
  std::shared_ptr<VISHTTPLocalServerRuntime> runtime;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    runtime.swap(runtime_);
  }
  if (runtime) runtime->stop();
}
