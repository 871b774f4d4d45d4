#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

#include "server/FakeOrviaServerProcess.h"
#include "server/VISHTTPOrviaServer.h"
#include "server/VISHTTPOrviaStatusHelper.h"
#include "server/VISSessionRequest.h"
#include "support/VISScopedEnvironment.h"

namespace {

class HTTPClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(root.path() / "internet" / "empty.txt", "");
    server = std::make_unique<FakeOrviaServerProcess>(root.path());
  }

  std::string commandURL(const std::string& command) const {
    std::string user;
    (void)VISAutomationManagerHelpers::encode(std::string("42"), &user);
    return server->servletURL() + "?CMD=" + command + "&USERID=" + user;
  }

  TemporaryFolder root;
  std::unique_ptr<FakeOrviaServerProcess> server;
  VISHTTPOrviaServer client;
};

// A port nobody listens on: bound and never listened to, and held until the test ends, so no
// other program of the machine can take it meanwhile (a connect to it is refused).
class UnusedPort {
 public:
  UnusedPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("no loopback port can be held");
    }
    socklen_t length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~UnusedPort() { close(socket_); }
  UnusedPort(const UnusedPort&) = delete;
  UnusedPort& operator=(const UnusedPort&) = delete;
  int port() const { return port_; }

 private:
  int socket_;
  int port_ = 0;
};

}  // namespace

TEST(HTTPOrviaRequestTest, MissingURLIsReportedBeforeMissingMethod) {
  struct Case {
    std::optional<std::string> url, method;
    std::string text;
  };
  for (const Case& c : {Case{std::nullopt, std::nullopt, "The url is nil"},
                        Case{std::nullopt, "GET", "The url is nil"},
                        Case{"http://host/x", std::nullopt, "The method is nil"}}) {
    VISError error;
    EXPECT_EQ(VISHTTPOrviaRequest::create(c.url, c.method, {}, std::nullopt, &error), nullptr);
    EXPECT_EQ(error.code, 1000);
    EXPECT_EQ(error.description, c.text);
  }
  EXPECT_NE(VISHTTPOrviaRequest::create("http://host/x", "GET", {}, std::nullopt), nullptr);
}

TEST(HTTPOrviaRequestTest, HeaderRules) {
  struct Case {
    std::string method;
    std::optional<VISData> body;
    std::map<std::string, std::string> cookies;
    std::optional<std::string> contentLength, contentType, cookie;
  };
  const std::vector<Case> cases = {
      {"POST", std::string(1234, 'x'), {}, "1234", "multipart/form-data", std::nullopt},
      {"POST", std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt},
      {"post", std::string("abc"), {}, std::nullopt, std::nullopt, std::nullopt},
      {"GET", std::nullopt, {{"JSESSIONID", "s1"}}, std::nullopt, std::nullopt, "JSESSIONID=s1"},
      {"GET", std::nullopt, {{"JSESSIONID", ""}}, std::nullopt, std::nullopt, std::nullopt},
      {"GET",
       std::nullopt,
       {{"", "x"}, {"a", "1"}, {"b", "2"}},
       std::nullopt,
       std::nullopt,
       "a=1; b=2"},
  };
  for (const Case& c : cases) {
    VISHTTPOrviaRequest request("https://orvia.example:8443/orvia/automationmanager?CMD=X",
                                c.method, c.cookies, c.body);
    VISHTTPURLRequest built = VISHTTPOrviaServer::createURLRequest(request);
    SCOPED_TRACE(c.method);
    EXPECT_EQ(built.valueForHeader("Host"), "orvia.example");
    EXPECT_EQ(built.valueForHeader("Content-Length"), c.contentLength);
    EXPECT_EQ(built.valueForHeader("Content-Type"), c.contentType);
    EXPECT_EQ(built.valueForHeader("Cookie"), c.cookie);
  }
}

TEST(HTTPOrviaStatusHelperTest, ErrorCarriesStatusAndCapitalisedPhrase) {
  EXPECT_FALSE(VISHTTPOrviaStatusHelper::createErrorFor(std::nullopt).has_value());
  for (auto [status, text] :
       std::vector<std::pair<long, std::string>>{{403, "HTTP 403 - Forbidden"},
                                                 {404, "HTTP 404 - Not Found"},
                                                 {500, "HTTP 500 - Internal Server Error"}}) {
    auto error = VISHTTPOrviaStatusHelper::createErrorFor(status);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, status);
    EXPECT_EQ(error->description, text);
    EXPECT_EQ(error->domain, VISError::kAgentDomain);
  }
}

TEST_F(HTTPClientTest, HeadersAsTheServerReceivedThem) {
  VISHTTPOrviaRequest post(commandURL("AM_PRXY"), "POST", {{"JSESSIONID", "abc"}},
                           std::string(1234, 'z'));
  ASSERT_TRUE(client.request(post, nullptr));
  auto received = server->lastRequest();
  EXPECT_EQ(recordedHeader(received, "Content-Length"), "1234");
  EXPECT_EQ(recordedHeader(received, "Content-Type"), "multipart/form-data");
  EXPECT_EQ(recordedHeader(received, "Host"), "127.0.0.1");
  EXPECT_EQ(recordedHeader(received, "Cookie"), "JSESSIONID=abc");
  EXPECT_EQ(received["bodySize"], 1234);

  VISHTTPOrviaRequest get(commandURL("AM_PRXY"), "GET", {{"JSESSIONID", ""}});
  ASSERT_TRUE(client.request(get, nullptr));
  received = server->lastRequest();
  EXPECT_FALSE(recordedHeader(received, "Content-Length").has_value());
  EXPECT_FALSE(recordedHeader(received, "Content-Type").has_value());
  EXPECT_FALSE(recordedHeader(received, "Cookie").has_value());
  EXPECT_EQ(recordedHeader(received, "Host"), "127.0.0.1");
}

TEST_F(HTTPClientTest, OnlyStatus200Succeeds) {
  for (int status : {302, 403, 404, 500}) {
    server->injectFailure("AM_PRXY", status);
    std::shared_ptr<VISHTTPOrviaResponse> response;
    VISError error;
    long httpStatus = 0;
    EXPECT_FALSE(client.request(VISHTTPOrviaRequest(commandURL("AM_PRXY"), "GET"), &response,
                                &httpStatus, &error));
    EXPECT_EQ(error.code, 1005);
    EXPECT_EQ(error.description, "HTTP status code: " + std::to_string(status));
    EXPECT_EQ(httpStatus, status);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->statusCode(), 0);
    EXPECT_FALSE(response->bodyData().has_value());
  }
}

TEST_F(HTTPClientTest, EmptyBodyIsEmptyText) {
  std::shared_ptr<VISHTTPOrviaResponse> response;
  VISError error;
  ASSERT_TRUE(client.request(VISHTTPOrviaRequest(server->base() + "/internet/empty.txt", "GET"),
                             &response, &error));
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(response->statusCode(), 200);
  EXPECT_EQ(response->statusMessage(), "No Error");
  EXPECT_EQ(response->bodyText(), "");
}

TEST_F(HTTPClientTest, RefusedConnectionKeepsTheTransportError) {
  std::shared_ptr<VISHTTPOrviaResponse> response;
  VISError error;
  UnusedPort unused;
  std::string url =
      "http://127.0.0.1:" + std::to_string(unused.port()) + "/orvia/automationmanager";
  EXPECT_FALSE(client.request(VISHTTPOrviaRequest(url, "GET"), &response, &error));
  EXPECT_EQ(error.domain, "libcurl");
  EXPECT_EQ(error.code, CURLE_COULDNT_CONNECT);
  EXPECT_FALSE(error.description.empty());
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->urlResponse(), nullptr);
}

TEST_F(HTTPClientTest, CallsFromManyThreadsReuseConnections) {
  auto session = std::make_shared<VISHTTPSession>();
  VISHTTPOrviaServer own(session);
  for (int i = 0; i < 20; ++i) {
    ASSERT_TRUE(own.request(VISHTTPOrviaRequest(commandURL("AM_PRXY"), "GET"), nullptr));
  }
  // One after the other, every call rides on the first connection.
  EXPECT_EQ(session->connectionsOpened(), 1);

  std::vector<std::thread> threads;
  std::atomic<int> succeeded{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        std::shared_ptr<VISHTTPOrviaResponse> response;
        if (own.request(VISHTTPOrviaRequest(commandURL("AM_PRXY"), "GET"), &response) &&
            response->bodyText() == "OK") {
          ++succeeded;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(succeeded, 60);
  EXPECT_LE(session->connectionsOpened(), 7);
}

class HTTPSClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string cert = (root.path() / "cert.pem").string();
    std::string key = (root.path() / "key.pem").string();
    std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    certificate = cert;
    server = std::make_unique<FakeOrviaServerProcess>(
        root.path(), std::vector<std::string>{"--https", cert, key});
  }
  // The trust the test sets up goes again afterwards, whatever the caller had set.
  vistest::VISScopedEnvironment certificateFile{"SSL_CERT_FILE", std::nullopt};
  TemporaryFolder root;
  std::string certificate;
  std::unique_ptr<FakeOrviaServerProcess> server;
};

TEST_F(HTTPSClientTest, ServerCertificateIsVerifiedAgainstSSLCertFile) {
  VISHTTPOrviaServer client;
  std::string url = server->base("https") + "/_fake/health";
  VISError error;
  unsetenv("SSL_CERT_FILE");
  EXPECT_FALSE(client.request(VISHTTPOrviaRequest(url, "GET"), nullptr, &error));
  EXPECT_EQ(error.domain, "libcurl");
  EXPECT_EQ(error.code, CURLE_PEER_FAILED_VERIFICATION);

  setenv("SSL_CERT_FILE", certificate.c_str(), 1);
  std::shared_ptr<VISHTTPOrviaResponse> response;
  ASSERT_TRUE(client.request(VISHTTPOrviaRequest(url, "GET"), &response, &error))
      << error.description;
  EXPECT_EQ(response->bodyText(), "{\"ok\":true}");
}

class SessionRequestTest : public HTTPClientTest {};

TEST_F(SessionRequestTest, HandlerSeesWhatArrivedBeforeTheCallerResumes) {
  VISSessionRequest session;
  struct Case {
    std::string name;
    bool upload;
    int injectedStatus;  // 0: none
    bool refused;
    bool withHandler;
    bool succeeds;
    std::optional<std::string> body;  // what the handler receives
    bool response;                    // whether the handler receives a response
    long code;
    std::string text;
  };
  const std::string html = "<html><body>Failure</body></html>";
  const std::vector<Case> cases = {
      {"upload answered 500", true, 500, false, true, false, html, true, 1005,
       "HTTP status code: 500"},
      {"upload answered 200", true, 0, false, true, true, "OK", true, 0, ""},
      {"upload without handler answered 403", true, 403, false, false, false, std::nullopt, false,
       1005, "HTTP status code: 403"},
      {"upload without handler answered 200", true, 0, false, false, true, std::nullopt, false, 0,
       ""},
      {"download refused", false, 0, true, true, false, std::nullopt, false, CURLE_COULDNT_CONNECT,
       ""},
      {"download answered 404", false, 404, false, true, false, html, true, 1005,
       "HTTP status code: 404"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.injectedStatus) server->injectFailure("AM_PRXY", c.injectedStatus);
    UnusedPort unused;
    std::string url = c.refused ? "http://127.0.0.1:" + std::to_string(unused.port()) + "/x"
                                : commandURL("AM_PRXY");
    bool called = false;
    std::optional<VISData> received;
    std::shared_ptr<VISHTTPURLResponse> response;
    VISSessionRequests::CompletionHandler handler;
    if (c.withHandler) {
      handler = [&](const std::optional<VISData>& body,
                    const std::shared_ptr<VISHTTPURLResponse>& answer) {
        called = true;
        received = body;
        response = answer;
      };
    }
    VISError error = VISError::make("stale", 1, "stale");
    bool succeeded;
    if (c.upload) {
      VISHTTPURLRequest request;
      request.URL = url;
      request.method = "POST";
      request.headers.emplace_back("Content-Type", "application/json");
      succeeded = session.doSessionUploadTask(request, "{\"a\":1}", &error, handler);
    } else {
      succeeded = session.doSessionDownloadTask(url, &error, handler);
    }
    EXPECT_EQ(succeeded, c.succeeds);
    EXPECT_EQ(called, c.withHandler);
    EXPECT_EQ(received, c.body);
    EXPECT_EQ(response != nullptr, c.response);
    if (c.succeeds) {
      EXPECT_TRUE(error.empty());
    } else {
      EXPECT_EQ(error.code, c.code);
      if (c.refused) {
        EXPECT_EQ(error.domain, "libcurl");
      } else {
        EXPECT_EQ(error.description, c.text);
      }
    }
    if (c.upload && !c.refused) {
      auto recorded = server->lastRequest();
      EXPECT_EQ(recorded["method"], "POST");
      EXPECT_EQ(recordedHeader(recorded, "Content-Type"), "application/json");
      EXPECT_FALSE(recordedHeader(recorded, "Cookie").has_value());
      EXPECT_EQ(recorded["bodySize"], 7);
    }
  }
}

TEST(HTTPSessionStallTest, ServerThatNeverAnswersDoesNotBlockForGood) {
  // The kernel completes the handshake of a listening socket; nobody ever reads or answers.
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(sock, 4), 0);
  socklen_t length = sizeof address;
  getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/orvia";
  VISHTTPOrviaServer client(std::make_shared<VISHTTPSession>(1));
  std::shared_ptr<VISHTTPOrviaResponse> response;
  VISError error;
  EXPECT_FALSE(client.request(VISHTTPOrviaRequest(url, "GET"), &response, &error));
  EXPECT_EQ(error.domain, "libcurl");
  EXPECT_EQ(error.code, CURLE_OPERATION_TIMEDOUT);
  ASSERT_NE(response, nullptr);
  EXPECT_EQ(response->urlResponse(), nullptr);
  close(sock);
}
