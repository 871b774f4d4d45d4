/*
 * Runs a local server inside the test process and checks it from the client's side: httplib
 * clients send ordinary requests, while raw sockets and an OpenSSL BIO are used where exact bytes
 * or protocol versions matter. The fixture's handlers store each request and echo it in a 201
 * answer, so a test can tell a handler's answer from a refusal by the server itself, and the
 * number of stored requests shows whether a handler ran. Handlers run while the test thread waits
 * for its answer, so the stored list is guarded by a mutex. The closing tests check the message
 * texts and UTF-8 validation without opening a port.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <regex>

#include "WebTestSupport.h"
#include "webservice/VISHTTPLocalServer.h"
#include "webservice/VISHTTPLocalServerRequest.h"
#include "webservice/VISHTTPLocalServerResponse.h"

namespace {

// A server whose handlers echo what they saw: method, path, URL and body.
class HTTPLocalServerTest : public ::testing::Test {
 protected:
  // Without an identity the server speaks plain HTTP; with one it speaks TLS. Handlers are
  // registered before the start, and port 0 lets the system choose a free port, which tests then
  // read from port(). The function returns void because the ASSERT macros leave it with a plain
  // return.
  void startServer(std::optional<VISServerIdentity> identity = std::nullopt) {
    crypto = std::make_shared<vistest::FixedCryptographyManager>(identity);
    server = std::make_shared<VISHTTPLocalServer>(crypto);
    for (const char* method : {"GET", "POST", "OPTIONS"}) {
      server->addDefaultHandlerForMethod(
          method, [this](std::shared_ptr<VISHTTPLocalRequests> request,
                         VISHTTPLocalServers::Completion completion) {
            {
              // The request is stored before the answer is completed, so a client that has its
              // answer finds the count already raised. The inner scope releases the lock before
              // the completion runs.
              std::lock_guard<std::mutex> guard(mutex);
              seen.push_back(request);
            }
            // A body that is not UTF-8 has no text, so a visible marker is echoed in its place; an
            // empty body would otherwise look the same.
            completion(VISHTTPLocalServerResponse::responseWithStatus(
                201, {{"X-Seen-Method", request->method()}, {"X-Seen-URL", request->URL()}},
                request->bodyText().value_or("<not utf-8>"), "text/plain; charset=utf-8"));
          });
    }
    VISError error;
    ASSERT_TRUE(server->start(0, &error)) << error.description;
    ASSERT_NE(server->port(), 0);
  }
  // Runs after a failed ASSERT too. Tests that stop the server themselves cause a second stop
  // here, so stop() has to tolerate being called again. The pointer is null in tests that never
  // fill the fixture's own server.
  void TearDown() override {
    if (server) server->stop();
  }
  size_t seenCount() {
    std::lock_guard<std::mutex> guard(mutex);
    return seen.size();
  }

  std::shared_ptr<vistest::FixedCryptographyManager> crypto;
  std::shared_ptr<VISHTTPLocalServer> server;
  std::mutex mutex;
  // Shared ownership keeps the requests alive after their answers have gone out, so tests can
  // still look at path and body.
  std::vector<std::shared_ptr<VISHTTPLocalRequests>> seen;
};

TEST_F(HTTPLocalServerTest, RegisteredMethodsReachTheirHandlerAndOthersAreRefused) {
  startServer();
  httplib::Client client("127.0.0.1", server->port());
  struct Case {
    std::string method;
    bool reachesHandler;
  };
  // Only the three methods registered in startServer may reach a handler. HEAD is expected to be
  // refused even though GET has a handler.
  const Case cases[] = {{"GET", true},     {"POST", true},   {"OPTIONS", true}, {"PUT", false},
                        {"DELETE", false}, {"PATCH", false}, {"HEAD", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    // Earlier cases leave their requests in the list, so each case compares against the count just
    // before its own request.
    size_t before = seenCount();
    httplib::Request request;
    request.method = c.method;
    request.path = "/some/path?q=1";
    request.body = c.method == "GET" || c.method == "OPTIONS" ? "" : "payload";
    if (!request.body.empty()) request.set_header("Content-Type", "text/plain");
    auto result = client.send(request);
    ASSERT_TRUE(result);
    if (c.reachesHandler) {
      EXPECT_EQ(result->status, 201);
      EXPECT_EQ(result->get_header_value("X-Seen-Method"), c.method);
      EXPECT_EQ(seenCount(), before + 1);
    } else {
      EXPECT_GE(result->status, 400);
      EXPECT_EQ(seenCount(), before);
    }
  }
}

TEST_F(HTTPLocalServerTest, ThePlainServerShowsHttpUrlsAndTheWholeBody) {
  startServer();
  httplib::Client client("127.0.0.1", server->port());
  auto result = client.Post("/x?y=1", "{\"type\":\"GETSYSTEMFONTS\"}", "application/json");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body, "{\"type\":\"GETSYSTEMFONTS\"}");
  // rfind with position 0 can match only at the very start, so it returns 0 for a URL with this
  // prefix and npos for any other.
  EXPECT_EQ(result->get_header_value("X-Seen-URL").rfind("http://", 0), 0u);
  EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  ASSERT_EQ(seenCount(), 1u);
  // The path leaves out the query: "/x?y=1" gives "/x", while the URL is checked separately above.
  EXPECT_EQ(seen[0]->path(), "/x");
}

TEST_F(HTTPLocalServerTest, ABodySentInPiecesArrivesWhole) {
  startServer();
  // Each chunk states its length in hex before its data: 5, 1 and 5 bytes join to the 11 bytes of
  // "hello world", and the chunk of length 0 ends the body. The chunk framing must not show up in
  // the body text.
  std::string answer = vistest::exchange(
      server->port(), {"POST / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                       "Transfer-Encoding: chunked\r\n\r\n",
                       "5\r\nhello\r\n", "1\r\n \r\n", "5\r\nworld\r\n", "0\r\n\r\n"});
  EXPECT_NE(answer.find("201"), std::string::npos) << answer;
  ASSERT_EQ(seenCount(), 1u);
  EXPECT_EQ(seen[0]->bodyText().value_or(""), "hello world");
}

TEST_F(HTTPLocalServerTest, ABodyAboveTheLimitIsAnswered413WithoutReachingTheHandler) {
  startServer();
  // The header announces one byte more than the limit and no body follows, so the refusal has to
  // come from the announced length alone.
  std::string header =
      "POST / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
      "Content-Type: application/json\r\nContent-Length: " +
      std::to_string(VISHTTPLocalServer::kMaximumRequestBodyLength + 1) + "\r\n\r\n";
  std::string answer = vistest::exchange(server->port(), {header});
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer;
  EXPECT_EQ(seenCount(), 0u);
}

TEST_F(HTTPLocalServerTest, BodyBytesThatAreNotUTF8GiveNoBodyText) {
  startServer();
  httplib::Client client("127.0.0.1", server->port());
  // The explicit length fixes the body at three bytes. 0xff can occur nowhere in UTF-8, so the
  // handler gets no text and echoes its marker.
  auto result = client.Post("/", std::string("\xff\xfe\x41", 3), "application/json");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body, "<not utf-8>");
}

TEST_F(HTTPLocalServerTest, StartingOnAPortInUseFailsAndLeavesTheFirstServerServing) {
  startServer();
  auto second = std::make_shared<VISHTTPLocalServer>(crypto);
  // This handler would never complete a request, which does not matter because the start is
  // expected to fail.
  second->addDefaultHandlerForMethod("GET", [](auto, auto) {});
  VISError error;
  EXPECT_FALSE(second->start(server->port(), &error));
  EXPECT_EQ(error.domain, VISError::kPosixDomain);
  // The failure is passed on as a POSIX error with the errno value as its code, so a caller can
  // tell a taken port from other failures.
  EXPECT_EQ(error.code, EADDRINUSE);
  httplib::Client client("127.0.0.1", server->port());
  auto result = client.Get("/");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 201);
}

TEST_F(HTTPLocalServerTest, APortHeldOnTheIPv6LoopbackCountsAsTaken) {
  int holder = socket(AF_INET6, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  int yes = 1;
  setsockopt(holder, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  // The port in the address is still 0, so the system chooses one. Failure of either call is taken
  // as a host without IPv6 loopback, and the test is skipped rather than failed.
  if (bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(holder, 1) != 0) {
    close(holder);
    GTEST_SKIP() << "this host has no IPv6 loopback";
  }
  // Asks the system which port it chose. The length is both input and output, and the port comes
  // back in network byte order.
  socklen_t length = sizeof address;
  getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  uint16_t port = ntohs(address.sin6_port);
  // A socket held on ::1 alone leaves the port free on 127.0.0.1, where the system may hand it
  // to a program that asks for any port (another test run alongside). Held there too, bound but
  // not listening and open to reuse, it stays ours and lets the server bind beside it.
  int ipv4 = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(ipv4, 0);
  // The option has to be set before bind, because that is when the system checks whether the
  // address may be shared.
  setsockopt(ipv4, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in ipv4Address{};
  ipv4Address.sin_family = AF_INET;
  ipv4Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ipv4Address.sin_port = htons(port);
  if (bind(ipv4, reinterpret_cast<sockaddr*>(&ipv4Address), sizeof ipv4Address) != 0) {
    close(ipv4);
    close(holder);
    GTEST_SKIP() << "port " << port << " is in use on 127.0.0.1";
  }

  // These locals hide the fixture's members of the same names, so the fixture's server stays null
  // and TearDown has nothing to stop.
  auto crypto = std::make_shared<vistest::FixedCryptographyManager>(std::nullopt);
  auto server = std::make_shared<VISHTTPLocalServer>(crypto);
  server->addDefaultHandlerForMethod("GET", [](auto, auto) {});
  VISError error;
  EXPECT_FALSE(server->start(port, &error));
  EXPECT_EQ(error.domain, VISError::kPosixDomain);
  EXPECT_EQ(error.code, EADDRINUSE);
  // Nothing of this server is left listening on the IPv4 loopback either: the held socket can
  // listen there now.
  EXPECT_FALSE(vistest::portAcceptsConnections(port));
  EXPECT_EQ(listen(ipv4, 1), 0) << std::strerror(errno);
  close(ipv4);
  close(holder);
}

TEST_F(HTTPLocalServerTest, StopClosesThePort) {
  startServer();
  // Kept in a local so that the check after the stop does not depend on what a stopped server
  // reports as its port.
  uint16_t port = server->port();
  ASSERT_TRUE(vistest::portAcceptsConnections(port));
  server->stop();
  EXPECT_FALSE(vistest::portAcceptsConnections(port));
}

TEST_F(HTTPLocalServerTest, AHandlerThatStopsItsOwnServerStillDeliversItsAnswer) {
  crypto = std::make_shared<vistest::FixedCryptographyManager>(std::nullopt);
  server = std::make_shared<VISHTTPLocalServer>(crypto);
  // The server keeps its handler, so a handler holding a shared pointer to the server would form a
  // cycle and neither would be freed. The weak pointer avoids that.
  std::weak_ptr<VISHTTPLocalServer> weak = server;
  server->addDefaultHandlerForMethod("POST", [weak](auto, VISHTTPLocalServers::Completion done) {
    // The stop happens inside the handler, before the request is completed. It must therefore not
    // wait for this request to finish, which would deadlock, and the connection must stay usable
    // for the answer that follows.
    if (auto self = weak.lock()) self->stop();
    done(VISHTTPLocalServerResponse::responseWithStatus(200, {}, "bye", "text/plain"));
  });
  ASSERT_TRUE(server->start(0));
  uint16_t port = server->port();
  httplib::Client client("127.0.0.1", port);
  auto result = client.Post("/", "x", "text/plain");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body, "bye");
  EXPECT_FALSE(vistest::portAcceptsConnections(port));
}

TEST_F(HTTPLocalServerTest, TheSecureServerSpeaksTLSOnlyAndShowsHttpsUrls) {
  startServer(vistest::makeLocalhostIdentity());
  httplib::SSLClient tls("127.0.0.1", server->port());
  // Verification is off so that the result depends on the protocol and not on who issued the test
  // certificate.
  tls.enable_server_certificate_verification(false);
  auto result = tls.Get("/index.htm");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 201);
  EXPECT_EQ(result->get_header_value("X-Seen-URL").rfind("https://", 0), 0u);

  httplib::Client plain("127.0.0.1", server->port());
  plain.set_read_timeout(5);
  auto refused = plain.Get("/index.htm");
  // A plain request to the TLS port may fail outright or get some error answer; what it must not
  // get is the handler's 201. The read timeout bounds the wait if the server stays silent.
  EXPECT_TRUE(!refused || refused->status != 201);
}

// Sends the bytes over TLS (at most `maxVersion`) to the host's port and reads the answer until
// the peer closes; none when the handshake fails.
std::optional<std::string> tlsExchange(const std::string& host, uint16_t port,
                                       const std::string& bytes, int maxVersion = 0) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  // The client offers old versions too, so that the refusal is the server's own.
  SSL_CTX_set_security_level(context, 0);
  SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
  // 0 leaves the upper bound open. With TLS1_1_VERSION the client offers only TLS 1.0 and 1.1, so
  // the handshake succeeds only if the server accepts one of them.
  if (maxVersion) SSL_CTX_set_max_proto_version(context, maxVersion);
  BIO* bio = BIO_new_ssl_connect(context);
  // An IPv6 address needs brackets to keep its colons apart from the one before the port: "::1"
  // with port 8000 becomes "[::1]:8000".
  std::string target =
      (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  BIO_set_conn_hostname(bio, target.c_str());
  std::optional<std::string> answer;
  // This call opens the TCP connection as well as performing the handshake, so a refused
  // connection also gives no answer. Once it succeeds the result holds a string, even if the peer
  // sends nothing.
  if (BIO_do_handshake(bio) == 1) {
    BIO_write(bio, bytes.data(), static_cast<int>(bytes.size()));
    std::string text;
    char buffer[4096];
    int n;
    while ((n = BIO_read(bio, buffer, sizeof buffer)) > 0) text.append(buffer, n);
    answer = text;
  }
  // BIO_free_all releases the whole chain with its TLS session and socket. The context has a
  // reference of its own and is released separately.
  BIO_free_all(bio);
  SSL_CTX_free(context);
  return answer;
}

TEST_F(HTTPLocalServerTest, TheSecureServerKeepsThePlainOnesAddressesAndLimits) {
  startServer(vistest::makeLocalhostIdentity());
  std::vector<std::string> hosts = {"127.0.0.1"};
  if (int probe = socket(AF_INET6, SOCK_STREAM, 0); probe >= 0) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(server->port());
    if (connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      hosts.push_back("::1");
    }
    close(probe);
  }
  const std::string tooLarge =
      "POST / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nContent-Length: " +
      std::to_string(VISHTTPLocalServer::kMaximumRequestBodyLength + 1) + "\r\n\r\n";
  const std::string put =
      "PUT / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nContent-Length: 1\r\n\r\nx";
  for (const std::string& host : hosts) {
    SCOPED_TRACE(host);
    std::optional<std::string> refusedBody = tlsExchange(host, server->port(), tooLarge);
    ASSERT_TRUE(refusedBody);
    EXPECT_EQ(refusedBody->rfind("HTTP/1.1 413", 0), 0u) << *refusedBody;
    std::optional<std::string> refusedMethod = tlsExchange(host, server->port(), put);
    ASSERT_TRUE(refusedMethod);
    // The prefix ends after the first digit, so any 4xx status is accepted here.
    EXPECT_EQ(refusedMethod->rfind("HTTP/1.1 4", 0), 0u) << *refusedMethod;
  }
  EXPECT_EQ(seenCount(), 0u);
  // Only the success of the handshake counts in these two checks, not the content of the answer.
  // The TLS 1.2 case shows that the refusal after it is due to the version and not to the way the
  // client connects.
  EXPECT_TRUE(tlsExchange("127.0.0.1", server->port(), put, TLS1_2_VERSION));
  EXPECT_FALSE(tlsExchange("127.0.0.1", server->port(), put, TLS1_1_VERSION))
      << "TLS 1.1 and older are refused";
}

TEST_F(HTTPLocalServerTest, ThePlainServerGivesNoTLSAnswer) {
  startServer();
  httplib::SSLClient tls("127.0.0.1", server->port());
  tls.enable_server_certificate_verification(false);
  // The plain server may take the TLS greeting for the start of a request and wait for more, so
  // the client's own wait is limited.
  tls.set_read_timeout(5);
  EXPECT_FALSE(tls.Get("/"));
}

// The server's own refusals reach the page's script only with the cross-origin fields.
TEST_F(HTTPLocalServerTest, TheServersOwnRefusalsCarryTheAccessControlFields) {
  startServer();
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  // HEAD and PUT both lack a handler but are refused with different codes, 405 and 404. The third
  // case announces a body one byte above the limit and sends none of it.
  const Case cases[] = {
      {"HEAD", "HEAD / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n", 405},
      {"PUT", "PUT / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nContent-Length: 0\r\n\r\n",
       404},
      {"body above the limit",
       "POST / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\nContent-Length: " +
           std::to_string(VISHTTPLocalServer::kMaximumRequestBodyLength + 1) + "\r\n\r\n",
       413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string answer = vistest::exchange(server->port(), {c.request});
    EXPECT_EQ(answer.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << answer;
    // The line breaks on both sides make this match a complete header line, not a part of a longer
    // name or value.
    EXPECT_NE(answer.find("\r\nAccess-Control-Allow-Origin: *\r\n"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\r\nAccess-Control-Allow-Methods: POST, OPTIONS\r\n"),
              std::string::npos);
    EXPECT_NE(answer.find("\r\nAccess-Control-Allow-Headers: content-type\r\n"), std::string::npos);
  }
  EXPECT_EQ(seenCount(), 0u);
}

// Nagle's algorithm would hold the end of every answer until the client's delayed ACK.
TEST_F(HTTPLocalServerTest, EveryAcceptedSocketSendsWithoutDelay) {
  startServer();
  std::vector<int> clients;
  for (int i = 0; i < 3; ++i) {
    int fd = vistest::connectTo(server->port());
    ASSERT_GE(fd, 0);
    clients.push_back(fd);
    ASSERT_TRUE(vistest::sendAll(fd, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    // Reading the answer proves that the server has accepted this connection, so its end exists
    // before the descriptors are searched. The client sockets stay open until the search is done.
    ASSERT_EQ(vistest::readAnswer(fd).status(), 201);
  }
  // The server's ends of these connections, found among this process's descriptors.
  int accepted = 0;
  // The server runs in this process, so its sockets are listed here beside the test's own. This
  // relies on Linux's /proc.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in address{};
    socklen_t length = sizeof address;
    int listening = 1;
    socklen_t size = sizeof listening;
    // getsockname gives the local address, so the server's port picks out the server's ends; the
    // clients' ends have other local ports. The listening socket shares that port and is dropped
    // by SO_ACCEPTCONN. Descriptors that are not sockets fail the first call.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        address.sin_family != AF_INET || ntohs(address.sin_port) != server->port() ||
        getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening) {
      continue;
    }
    int noDelay = 0;
    size = sizeof noDelay;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_EQ(noDelay, 1) << "descriptor " << fd;
    ++accepted;
  }
  // Each is kept open for five idle seconds; a machine that stalls longer may have closed some.
  EXPECT_GE(accepted, 1);
  EXPECT_LE(accepted, 3);
  for (int fd : clients) close(fd);
}

// The five seconds are not waited out: the test reads the promised idle time and request count
// from the Keep-Alive field of the first answer, then really sends a hundred requests over one
// connection.
TEST_F(HTTPLocalServerTest, OneConnectionServesAHundredRequestsAndWaitsFiveSecondsForTheNext) {
  startServer();
  int fd = vistest::connectTo(server->port());
  ASSERT_GE(fd, 0);
  for (int i = 1; i <= 100; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(vistest::sendAll(fd, "GET /n HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    vistest::RawAnswer answer = vistest::readAnswer(fd);
    ASSERT_EQ(answer.status(), 201) << "the connection ended";
    if (i == 1) {
      std::smatch match;
      ASSERT_TRUE(std::regex_search(answer.head, match,
                                    std::regex(R"(\r\nKeep-Alive: timeout=(\d+), max=(\d+)\r\n)")))
          << answer.head;
      EXPECT_GE(std::stoi(match[1]), 5);
      EXPECT_GE(std::stoi(match[2]), 100);
    }
    // The hundredth answer may announce the close, since the limit can be reached there; the 99
    // before it may not.
    if (i < 100) {
      EXPECT_FALSE(answer.hasHeaderLine("Connection: close")) << answer.head;
    }
  }
  close(fd);
  EXPECT_EQ(seenCount(), 100u);
}

// The port closes at once; a connection that was kept alive gets no further answer from the
// handlers.
TEST_F(HTTPLocalServerTest, AConnectionKeptAliveAcrossTheStopIsNotServedAgain) {
  startServer();
  int fd = vistest::connectTo(server->port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(vistest::sendAll(fd, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  // The first exchange has to be complete before the stop, so that the connection is an idle one
  // kept alive and not a request in progress.
  ASSERT_EQ(vistest::readAnswer(fd).status(), 201);
  uint16_t port = server->port();
  server->stop();
  EXPECT_FALSE(vistest::portAcceptsConnections(port));
  // The result is ignored because the server may already have closed the connection, and then the
  // send can fail. Both a closed connection with no answer and a 503 are accepted below.
  vistest::sendAll(fd, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n");
  vistest::RawAnswer after = vistest::readAnswer(fd);
  EXPECT_TRUE(after.head.empty() || after.status() == 503) << after.head;
  close(fd);
  EXPECT_EQ(seenCount(), 1u);
}

// A handler is kept by the server's own context; a stopped and dropped server must free both,
// the TLS identity with them.
class HTTPLocalServerReleaseTest : public ::testing::TestWithParam<bool> {};

TEST_P(HTTPLocalServerReleaseTest, AStoppedServerFreesItsHandlers) {
  bool secure = GetParam();
  auto crypto = std::make_shared<vistest::FixedCryptographyManager>(
      secure ? std::optional(vistest::makeLocalhostIdentity()) : std::nullopt);
  // The token stands for the handler's lifetime: the handler holds a copy, and the weak pointer
  // shows when the last copy is gone.
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watched = token;
  {
    auto server = std::make_shared<VISHTTPLocalServer>(crypto);
    server->addDefaultHandlerForMethod("GET", [token](auto, VISHTTPLocalServers::Completion done) {
      done(VISHTTPLocalServerResponse::responseWithStatus(200, {}, "ok", "text/plain"));
    });
    // From here on only copies held by the handler keep the token alive, so it expires when the
    // last copy of the handler is destroyed.
    token.reset();
    ASSERT_TRUE(server->start(0));
    // One request is served before the stop, so the release is checked for a server that has
    // really used its handler and, in the secure case, its TLS setup.
    if (secure) {
      httplib::SSLClient client("127.0.0.1", server->port());
      client.enable_server_certificate_verification(false);
      auto result = client.Get("/");
      ASSERT_TRUE(result);
      EXPECT_EQ(result->status, 200);
    } else {
      httplib::Client client("127.0.0.1", server->port());
      auto result = client.Get("/");
      ASSERT_TRUE(result);
      EXPECT_EQ(result->status, 200);
    }
    server->stop();
  }
  // The release may come slightly after the scope ends, so the condition is waited for instead of
  // being checked once.
  EXPECT_TRUE(vistest::waitFor([&] { return watched.expired(); }));
}

INSTANTIATE_TEST_SUITE_P(Servers, HTTPLocalServerReleaseTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Names the two runs HTTP and HTTPS in the test output instead of
                           // numbering them. Such names may hold only letters, digits and
                           // underscores and must differ.
                           return info.param ? std::string("HTTPS") : std::string("HTTP");
                         });

TEST(HTTPLocalServerSecureTest, ASecureManagerWithoutIdentityFailsToStartWith1012) {
  // An empty identity is not the same as std::nullopt: the manager counts as secure but has
  // nothing to present. The start must then fail with 1012 and not fall back to plain HTTP.
  auto crypto = std::make_shared<vistest::FixedCryptographyManager>(VISServerIdentity{});
  VISHTTPLocalServer server(crypto);
  server.addDefaultHandlerForMethod("GET", [](auto, auto) {});
  VISError error;
  EXPECT_FALSE(server.start(0, &error));
  EXPECT_EQ(error.code, 1012);
}

TEST(HTTPLocalServerMessageTest, RequestAndResponseTextsForSupportMode) {
  VISHTTPMessage message;
  message.method = "POST";
  message.target = "/?a=1";
  message.version = "HTTP/1.1";
  message.setHeader("Host", "localhost:8000");
  message.body = "{}";
  // The flag marks the request as secure, which gives the URL its https scheme; host and port come
  // from the Host field and the rest from the target.
  VISHTTPLocalServerRequest request(message, true);
  EXPECT_EQ(request.URL(), "https://localhost:8000/?a=1");
  // The request line shows the relative path, without the query.
  EXPECT_EQ(request.fullRequestText(), "POST / HTTP/1.1\nHost: localhost:8000\n\n{}");

  // The caller's own "content-type" field takes precedence over the type passed as the last
  // argument, and no second field is added. The lookup below finds it despite the different case.
  auto response = VISHTTPLocalServerResponse::responseWithStatus(
      404, {{"Server", "S"}, {"content-type", "text/plain"}}, "gone", "text/html");
  EXPECT_EQ(response->statusMessage(), "Not Found");
  EXPECT_EQ(response->response().header("Content-Type"), "text/plain");
  EXPECT_EQ(response->fullResponseText(),
            "HTTP/1.1 404 Not Found\nServer: S\ncontent-type: text/plain\n\ngone");
}

TEST(HTTPLocalServerMessageTest, StatusMessagesAreCapitalisedReasonPhrases) {
  const std::pair<int, const char*> cases[] = {
      {200, "OK"}, {404, "Not Found"}, {500, "Internal Server Error"}, {413, "Request Too Large"}};
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(VISHTTPLocalServerResponse::statusMessageForStatusCode(code), text) << code;
  }
  // The reason phrase is in lower case, while the status message for the same code is "Not Found".
  EXPECT_EQ(VISHTTPLocalServerResponse::reasonPhraseForStatusCode(404), "not found");
}

TEST(HTTPLocalServerMessageTest, UTF8Validation) {
  // The valid cases cover sequences of one to four bytes. The others are cut short, use a byte
  // that UTF-8 never contains, encode a surrogate (ed a0 80 gives U+D800), or are longer than
  // needed: c0 af gives 0x2f, which fits in one byte.
  const std::pair<std::string, bool> cases[] = {{"plain", true},         {"caf\xc3\xa9", true},
                                                {"\xe2\x82\xac", true},  {"\xf0\x9f\x98\x80", true},
                                                {"\xc3", false},         {"\xc0\xaf", false},
                                                {"\xed\xa0\x80", false}, {"\xff", false},
                                                {"\xe2\x82", false}};
  for (const auto& [bytes, valid] : cases) {
    EXPECT_EQ(VISHTTPLocalServerRequest::isValidUTF8(bytes), valid);
  }
}

}  // namespace
