// The local server under clients that send slowly, stay idle, send too much or wait on the Orvia
// server: valid requests are still answered, and each limit gives its own answer.
#include <dirent.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/ssl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "WebTestSupport.h"
#include "webservice/VISHTTPLocalServer.h"
#include "webservice/VISHTTPLocalServerRequest.h"
#include "webservice/VISHTTPLocalServerResponse.h"

namespace {

using Server = VISHTTPLocalServer;

// Room for a thousand client sockets and the server's ends of them.
void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  rlim_t wanted = limit.rlim_max == RLIM_INFINITY ? 8192 : std::min<rlim_t>(limit.rlim_max, 8192);
  if (limit.rlim_cur < wanted) {
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

size_t descriptorLimit() {
  rlimit limit{};
  return getrlimit(RLIMIT_NOFILE, &limit) == 0 ? static_cast<size_t>(limit.rlim_cur) : 0;
}

size_t threadCount() {
  size_t count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
  }
  return count;
}

// Open sockets that are closed when the holder goes.
struct Sockets {
  std::vector<int> fds;
  ~Sockets() {
    for (int fd : fds) ::close(fd);
  }
  void add(int fd) { fds.push_back(fd); }
};

// Whether the server has closed its end: the next read sees the end (or a reset).
bool closedByServer(int fd) {
  char byte;
  ssize_t n = ::recv(fd, &byte, 1, 0);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

// A server with a page for GET and a POST handler that waits while the gate is shut, as a
// session check waits for an Orvia server that hangs.
class HTTPLocalServerLimitsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { raiseDescriptorLimit(); }

  void startServer(std::optional<VISServerIdentity> identity = std::nullopt) {
    crypto = std::make_shared<vistest::FixedCryptographyManager>(identity);
    server = std::make_shared<Server>(crypto);
    server->addDefaultHandlerForMethod("GET", [](auto, VISHTTPLocalServers::Completion done) {
      done(VISHTTPLocalServerResponse::responseWithStatus(200, {}, "page", "text/html"));
    });
    server->addDefaultHandlerForMethod("POST", [this](std::shared_ptr<VISHTTPLocalRequests> request,
                                                      VISHTTPLocalServers::Completion done) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        opened.wait(lock, [&] { return gateOpen; });
        --waiting;
      }
      done(VISHTTPLocalServerResponse::responseWithStatus(200, {}, request->bodyText().value_or(""),
                                                          "application/json"));
    });
    ASSERT_TRUE(server->start(0));
  }
  void shutGate() {
    std::lock_guard<std::mutex> guard(mutex);
    gateOpen = false;
  }
  void openGate() {
    {
      std::lock_guard<std::mutex> guard(mutex);
      gateOpen = true;
    }
    opened.notify_all();
  }
  int waitingCount() {
    std::lock_guard<std::mutex> guard(mutex);
    return waiting;
  }
  void TearDown() override {
    openGate();
    if (server) server->stop();
  }

  // A GET and a POST on new connections, each given ten seconds.
  void expectValidRequestsAnswered(bool secure) {
    auto check = [&](httplib::ClientImpl& client) {
      client.set_connection_timeout(10);
      client.set_read_timeout(10);
      auto page = client.Get("/");
      ASSERT_TRUE(page) << "GET not answered";
      EXPECT_EQ(page->status, 200);
      auto post = client.Post("/", "{\"a\":1}", "application/json");
      ASSERT_TRUE(post) << "POST not answered";
      EXPECT_EQ(post->status, 200);
      EXPECT_EQ(post->body, "{\"a\":1}");
    };
    if (secure) {
      httplib::SSLClient client("127.0.0.1", server->port());
      client.enable_server_certificate_verification(false);
      check(client);
    } else {
      httplib::ClientImpl client("127.0.0.1", server->port());
      check(client);
    }
  }

  std::shared_ptr<vistest::FixedCryptographyManager> crypto;
  std::shared_ptr<Server> server;
  std::mutex mutex;
  std::condition_variable opened;
  bool gateOpen = true;
  int waiting = 0;
};

TEST_F(HTTPLocalServerLimitsTest, ValidRequestsAreAnsweredWhileSlowSendersHoldConnections) {
  startServer();
  Sockets slow;
  for (int i = 0; i < 200; ++i) {
    int fd = vistest::connectTo(server->port());
    ASSERT_GE(fd, 0);
    slow.add(fd);
    ASSERT_TRUE(vistest::sendAll(fd, "GET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: "));
  }
  expectValidRequestsAnswered(false);
  // Each keeps sending a byte now and then, never finishing its head.
  for (int fd : slow.fds) vistest::sendAll(fd, "x");
  expectValidRequestsAnswered(false);
}

TEST_F(HTTPLocalServerLimitsTest, ValidRequestsAreAnsweredWhileTLSHandshakesHang) {
  startServer(vistest::makeLocalhostIdentity());
  Sockets hanging;
  for (int i = 0; i < 200; ++i) {
    int fd = vistest::connectTo(server->port());
    ASSERT_GE(fd, 0);
    hanging.add(fd);
    // The start of a ClientHello record whose rest never comes.
    ASSERT_TRUE(vistest::sendAll(fd, std::string("\x16\x03\x01\x02\x00\x01", 6)));
  }
  expectValidRequestsAnswered(true);
}

TEST_F(HTTPLocalServerLimitsTest, ValidRequestsAreAnsweredWhileAThousandConnectionsIdle) {
  if (descriptorLimit() < 1000 + 2 * Server::kMaximumConnections + 100) {
    GTEST_SKIP() << "the descriptor limit leaves no room for a thousand connections";
  }
  startServer();
  Sockets idle;
  for (int i = 0; i < 1000; ++i) {
    int fd = vistest::connectTo(server->port());
    ASSERT_GE(fd, 0) << "connection " << i;
    idle.add(fd);
  }
  expectValidRequestsAnswered(false);
}

// At the cap the oldest idle connection makes room; when none is idle a newcomer gets 503.
TEST_F(HTTPLocalServerLimitsTest, AFullListenerClosesItsOldestIdleConnectionOrAnswers503) {
  startServer();
  Sockets held;
  for (size_t i = 0; i < Server::kMaximumConnections; ++i) {
    int fd = vistest::connectTo(server->port());
    ASSERT_GE(fd, 0);
    // Accepted in the order of connecting, so that the first is the oldest idle one.
    held.add(fd);
  }
  int newcomer = vistest::connectTo(server->port());
  ASSERT_GE(newcomer, 0);
  held.add(newcomer);
  ASSERT_TRUE(vistest::sendAll(newcomer, "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n"));
  EXPECT_EQ(vistest::readAnswer(newcomer).status(), 200);
  EXPECT_TRUE(closedByServer(held.fds.front())) << "the oldest idle connection stays open";

  // Every held connection now starts a request, so none is idle.
  for (int fd : held.fds) vistest::sendAll(fd, "GET / HTTP/1.1\r\nHost: localhost\r\nX-Slow: ");
  std::string answer = vistest::exchange(
      server->port(), {"GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"});
  EXPECT_EQ(answer.rfind("HTTP/1.1 503", 0), 0u) << answer;
  EXPECT_NE(answer.find("\r\nAccess-Control-Allow-Origin: *\r\n"), std::string::npos) << answer;
}

// Sends the request from another thread (the server may stop reading it) and reads the answer.
vistest::RawAnswer sendLarge(uint16_t port, const std::string& request) {
  int fd = vistest::connectTo(port);
  if (fd < 0) return {};
  std::thread sender([fd, &request] { vistest::sendAll(fd, request); });
  vistest::RawAnswer answer = vistest::readAnswer(fd);
  ::shutdown(fd, SHUT_RDWR);
  sender.join();
  ::close(fd);
  return answer;
}

std::string headWithFields(size_t count, const std::string& value, bool sameName) {
  std::string head = "GET / HTTP/1.1\r\nHost: localhost\r\n";
  for (size_t i = 1; i < count; ++i) {
    head += (sameName ? std::string("X-Field") : "X-Field-" + std::to_string(i)) + ": " + value +
            "\r\n";
  }
  return head + "\r\n";
}

TEST_F(HTTPLocalServerLimitsTest, AHeadAboveTheLimitsIsAnswered431AndTheNextConnectionServed) {
  startServer();
  struct Case {
    const char* name;
    std::string request;
    int status;
  };
  const Case cases[] = {
      {"100 fields", headWithFields(Server::kMaximumHeaderFields, "v", false), 200},
      {"101 fields", headWithFields(Server::kMaximumHeaderFields + 1, "v", false), 431},
      {"a 65 KiB field", headWithFields(2, std::string(65 * 1024, 'a'), false), 431},
      {"3000 fields of one name, 24 MB", headWithFields(3000, std::string(8000, 'b'), true), 431},
      {"100 000 distinct fields", headWithFields(100000, "v", false), 431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vistest::RawAnswer answer = sendLarge(server->port(), c.request);
    EXPECT_EQ(answer.status(), c.status) << answer.head;
    if (c.status == 431) {
      EXPECT_TRUE(answer.hasHeaderLine("Access-Control-Allow-Origin: *")) << answer.head;
    }
    expectValidRequestsAnswered(false);
  }
}

TEST_F(HTTPLocalServerLimitsTest, AConnectionThatDoesNotFinishItsHeadOrBodyIsClosed) {
  startServer();
  int head = vistest::connectTo(server->port());
  int body = vistest::connectTo(server->port());
  ASSERT_GE(head, 0);
  ASSERT_GE(body, 0);
  Sockets held;
  held.add(head);
  held.add(body);
  ASSERT_TRUE(vistest::sendAll(head, "GET / HTTP/1.1\r\nHost: localhost\r\n"));
  ASSERT_TRUE(vistest::sendAll(
      body, "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100\r\n\r\n0123456789"));
  // Each is closed after its few seconds; the receive time-out of the sockets is ten seconds,
  // and both are read at once.
  std::atomic<bool> headClosed{false};
  std::thread reader([&] { headClosed = vistest::readAll(head).empty() && closedByServer(head); });
  std::string bodyAnswer = vistest::readAll(body);
  reader.join();
  EXPECT_TRUE(headClosed);
  EXPECT_TRUE(bodyAnswer.empty()) << bodyAnswer;
  EXPECT_TRUE(closedByServer(body));
  EXPECT_EQ(waitingCount(), 0);
}

// The session check of each POST waits for the Orvia server; pages are served meanwhile, the
// waiting POSTs are answered when it answers, and those beyond the cap get 503 at once.
TEST_F(HTTPLocalServerLimitsTest, PostsWaitingOnTheOrviaServerDoNotStopThePages) {
  startServer();
  shutGate();
  const size_t extra = 5;
  const size_t total = Server::kMaximumWaitingRequests + extra;
  std::atomic<int> ok{0}, refused{0}, failed{0};
  std::vector<std::thread> posts;
  for (size_t i = 0; i < total; ++i) {
    posts.emplace_back([&] {
      httplib::Client client("127.0.0.1", server->port());
      client.set_read_timeout(60);
      auto result = client.Post("/", "{}", "application/json");
      if (!result) {
        ++failed;
      } else if (result->status == 200) {
        ++ok;
      } else if (result->status == 503) {
        ++refused;
      }
    });
  }
  ASSERT_TRUE(vistest::waitFor([&] { return refused == static_cast<int>(extra); }))
      << refused << " answered 503";
  httplib::Client page("127.0.0.1", server->port());
  page.set_read_timeout(10);
  auto result = page.Get("/");
  ASSERT_TRUE(result) << "GET / not answered while the POSTs wait";
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(ok, 0);
  openGate();
  for (std::thread& post : posts) post.join();
  EXPECT_EQ(ok, static_cast<int>(Server::kMaximumWaitingRequests));
  EXPECT_EQ(refused, static_cast<int>(extra));
  EXPECT_EQ(failed, 0);
}

// A POST may wait on the loop thread that read it, so a connection alone on its loop must keep
// any other connection (kept alive before or opened meanwhile) from landing behind it.
TEST_F(HTTPLocalServerLimitsTest, AWaitingPostKeepsNoOtherConnectionWaiting) {
  startServer();
  const std::string get = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
  const std::string post =
      "POST / HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n"
      "Content-Length: 2\r\n\r\n{}";
  for (size_t open : {1u, 2u, 3u, 6u}) {
    Sockets kept;
    for (size_t i = 0; i < open; ++i) {
      int fd = vistest::connectTo(server->port());
      ASSERT_GE(fd, 0);
      kept.add(fd);
      ASSERT_TRUE(vistest::sendAll(fd, get));
      ASSERT_EQ(vistest::readAnswer(fd).status(), 200);
    }
    for (size_t waiting = 0; waiting < open; ++waiting) {
      SCOPED_TRACE(testing::Message() << open << " kept alive, POST on " << waiting);
      shutGate();
      ASSERT_TRUE(vistest::sendAll(kept.fds[waiting], post));
      ASSERT_TRUE(vistest::waitFor([&] { return waitingCount() == 1; }));
      for (size_t other = 0; other < open; ++other) {
        if (other == waiting) continue;
        ASSERT_TRUE(vistest::sendAll(kept.fds[other], get));
        EXPECT_EQ(vistest::readAnswer(kept.fds[other]).status(), 200) << "kept " << other;
      }
      Sockets fresh;
      fresh.add(vistest::connectTo(server->port()));
      ASSERT_GE(fresh.fds[0], 0);
      ASSERT_TRUE(vistest::sendAll(fresh.fds[0], get));
      EXPECT_EQ(vistest::readAnswer(fresh.fds[0]).status(), 200) << "a new connection";
      openGate();
      vistest::RawAnswer answer = vistest::readAnswer(kept.fds[waiting]);
      EXPECT_EQ(answer.status(), 200);
      EXPECT_EQ(answer.body, "{}");
    }
  }
}

TEST_F(HTTPLocalServerLimitsTest, TheThreadCountReturnsToItsLevelAfterABurst) {
  startServer();
  size_t before = threadCount();
  {
    std::vector<std::thread> clients;
    for (int i = 0; i < 64; ++i) {
      clients.emplace_back([&] {
        httplib::Client client("127.0.0.1", server->port());
        client.set_read_timeout(20);
        for (int n = 0; n < 20; ++n) {
          auto a = n % 2 ? client.Get("/") : client.Post("/", "{}", "application/json");
          if (!a) break;
        }
      });
    }
    for (std::thread& client : clients) client.join();
  }
  EXPECT_TRUE(vistest::waitFor([&] { return threadCount() <= before; }))
      << threadCount() << " threads, " << before << " before";
}

// TLS clients that offer the given TLS 1.2 suites only; whether the handshake succeeds.
bool handshakes(uint16_t port, const char* ciphers, int version, SSL_SESSION** session = nullptr,
                bool* reused = nullptr) {
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_min_proto_version(context, version);
  SSL_CTX_set_max_proto_version(context, version);
  if (ciphers) SSL_CTX_set_cipher_list(context, ciphers);
  SSL_CTX_set_security_level(context, 0);
  int fd = vistest::connectTo(port);
  SSL* ssl = SSL_new(context);
  SSL_set_fd(ssl, fd);
  if (session && *session) SSL_set_session(ssl, *session);
  bool ok = SSL_connect(ssl) == 1;
  if (ok) {
    const std::string request = "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n";
    SSL_write(ssl, request.data(), static_cast<int>(request.size()));
    char buffer[4096];
    while (SSL_read(ssl, buffer, sizeof buffer) > 0) {
    }
    if (reused) *reused = SSL_session_reused(ssl) == 1;
    if (session) {
      if (*session) SSL_SESSION_free(*session);
      *session = SSL_get1_session(ssl);
    }
    // A session ended without saying goodbye is not resumed.
    SSL_shutdown(ssl);
  }
  SSL_free(ssl);
  ::close(fd);
  SSL_CTX_free(context);
  return ok;
}

TEST_F(HTTPLocalServerLimitsTest, TLS12OffersOnlyForwardSecretAEADSuites) {
  startServer(vistest::makeLocalhostIdentity());
  struct Case {
    const char* ciphers;
    bool accepted;
  };
  const Case cases[] = {
      {"ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256", true},
      {"ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305", true},
      {"ECDHE-ECDSA-AES128-SHA:ECDHE-RSA-AES128-SHA:ECDHE-ECDSA-AES256-SHA384", false},
      {"AES128-GCM-SHA256:AES256-GCM-SHA384:AES128-SHA256:AES128-SHA", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(handshakes(server->port(), c.ciphers, TLS1_2_VERSION), c.accepted) << c.ciphers;
  }
  EXPECT_TRUE(handshakes(server->port(), nullptr, TLS1_3_VERSION));
}

TEST_F(HTTPLocalServerLimitsTest, ALaterTLSConnectionResumesTheSession) {
  startServer(vistest::makeLocalhostIdentity());
  for (int version : {TLS1_2_VERSION, TLS1_3_VERSION}) {
    SCOPED_TRACE(version);
    SSL_SESSION* session = nullptr;
    bool reused = true;
    ASSERT_TRUE(handshakes(server->port(), nullptr, version, &session, &reused));
    EXPECT_FALSE(reused);
    ASSERT_TRUE(handshakes(server->port(), nullptr, version, &session, &reused));
    EXPECT_TRUE(reused) << "the second connection made a full handshake";
    SSL_SESSION_free(session);
  }
}

}  // namespace
