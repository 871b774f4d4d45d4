// Calls that reuse a handle and its connection: a server that closed the connection, or
// closes it on the next request, costs the call one fresh connection, not a wait; the handles
// and their connections go with their session.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "server/VISHTTPOrviaServer.h"
#include "server/VISSessionRequest.h"
#include "support/VISLoopbackHTTPServer.h"
#include "support/VISWaitFor.h"

namespace {

using namespace std::chrono_literals;
using vistest::VISLoopbackHTTPServer;
using Request = VISLoopbackHTTPServer::Request;
using Connection = VISLoopbackHTTPServer::Connection;

const std::string kOK = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nOK";

// What the server does with a connection after the requests it has answered on it.
enum class Closing {
  Never,             // keep-alive as usual
  AfterEachAnswer,   // answers, then closes without saying so in the answer
  OnTheNextRequest,  // answers the first request, then takes the next one and closes unanswered
  AfterTheFirst,     // answers the server's first request only, then closes on every one
};

class ClosingServer {
 public:
  explicit ClosingServer(Closing closing) : closing_(closing) {}

  bool serve(const Request&, const Connection& connection) {
    int served = answered_[&connection]++;
    switch (closing_) {
      case Closing::Never:
        return connection.send(kOK);
      case Closing::AfterEachAnswer:
        connection.send(kOK);
        return false;
      case Closing::OnTheNextRequest:
        return served == 0 && connection.send(kOK);
      case Closing::AfterTheFirst:
        return first_.exchange(false) && connection.send(kOK);
    }
    return false;
  }

 private:
  Closing closing_;
  std::atomic<bool> first_{true};
  // The Connection objects live on their threads' stacks for the connection's whole time.
  thread_local static std::map<const Connection*, int> answered_;
};

thread_local std::map<const Connection*, int> ClosingServer::answered_;

struct CallResult {
  bool succeeded = false;
  VISError error;
};

CallResult get(VISHTTPOrviaServer& client, const std::string& url) {
  CallResult result;
  std::shared_ptr<VISHTTPOrviaResponse> response;
  result.succeeded = client.request(VISHTTPOrviaRequest(url, "GET"), &response, &result.error);
  if (result.succeeded) {
    EXPECT_EQ(response->bodyText(), "OK");
  }
  return result;
}

struct ReuseCase {
  const char* name;
  Closing closing;
  bool succeeds;
  int connections;  // the server accepted for the two calls
};

void PrintTo(const ReuseCase& c, std::ostream* out) {
  *out << c.name;
}

class HTTPSessionReuse : public testing::TestWithParam<ReuseCase> {};

TEST_P(HTTPSessionReuse, ASecondCallAfterTheServerLeftTheConnectionTakesAFreshOne) {
  const ReuseCase& c = GetParam();
  ClosingServer behaviour(c.closing);
  VISLoopbackHTTPServer server([&](const Request& r, const Connection& connection) {
    return behaviour.serve(r, connection);
  });
  // A stall time far beyond the waits below: a call that waited on a dead connection for it
  // would fail the test.
  auto session = std::make_shared<VISHTTPSession>(120);
  VISHTTPOrviaServer client(session);
  const std::string url = server.origin() + "/orvia/automationmanager?CMD=AM_PRXY";
  ASSERT_TRUE(get(client, url).succeeded);
  // The connection the server closed is seen closed before it is used again.
  if (c.closing == Closing::AfterEachAnswer) {
    ASSERT_TRUE(vistest::waitFor([&] { return server.connectionsOpen() == 0; }));
  }
  auto second = std::async(std::launch::async, [&] { return get(client, url); });
  ASSERT_EQ(second.wait_for(60s), std::future_status::ready) << "the call waited on a dead peer";
  CallResult result = second.get();
  EXPECT_EQ(result.succeeded, c.succeeds) << result.error.description;
  if (!c.succeeds) {
    EXPECT_EQ(result.error.domain, VISHTTPSession::kCurlErrorDomain);
    EXPECT_EQ(result.error.code, CURLE_GOT_NOTHING);
  }
  EXPECT_EQ(server.connectionsAccepted(), c.connections);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, HTTPSessionReuse,
    testing::Values(ReuseCase{"KeepsTheConnection", Closing::Never, true, 1},
                    ReuseCase{"ClosedAfterTheAnswer", Closing::AfterEachAnswer, true, 2},
                    ReuseCase{"ClosedOnTheNextRequest", Closing::OnTheNextRequest, true, 2},
                    // One fresh try, not an endless round of them.
                    ReuseCase{"AnswersNoMore", Closing::AfterTheFirst, false, 2}),
    [](const testing::TestParamInfo<ReuseCase>& info) { return std::string(info.param.name); });

TEST(HTTPSessionHandles, GoWithTheirSessionAndCloseItsConnections) {
  ClosingServer behaviour(Closing::Never);
  VISLoopbackHTTPServer server([&](const Request& r, const Connection& connection) {
    return behaviour.serve(r, connection);
  });
  const std::string url = server.origin() + "/orvia/automationmanager?CMD=AM_PRXY";
  {
    auto session = std::make_shared<VISHTTPSession>();
    VISHTTPOrviaServer client(session);
    ASSERT_TRUE(get(client, url).succeeded);
    ASSERT_TRUE(get(client, url).succeeded);
    EXPECT_EQ(server.connectionsOpen(), 1) << "kept open between calls";
  }
  EXPECT_TRUE(vistest::waitFor([&] { return server.connectionsOpen() == 0; }))
      << "a handle outlived its session";
  // A session made afterwards on the same thread starts from handles of its own.
  auto later = std::make_shared<VISHTTPSession>();
  VISHTTPOrviaServer client(later);
  EXPECT_TRUE(get(client, url).succeeded);
  EXPECT_EQ(later->connectionsOpened(), 1);
}

TEST(HTTPSessionHandles, ConcurrentCallsToOneServerEachHaveAHandleAndReuseItAfterwards) {
  std::atomic<int> inside{0};
  std::atomic<int> mostAtOnce{0};
  VISLoopbackHTTPServer server([&](const Request&, const Connection& connection) {
    int now = ++inside;
    for (int seen = mostAtOnce; now > seen && !mostAtOnce.compare_exchange_weak(seen, now);) {
    }
    // Hold the answer until all four calls are in, so they overlap for sure.
    vistest::waitFor([&] { return mostAtOnce >= 4; }, 5s);
    --inside;
    return connection.send(kOK);
  });
  auto session = std::make_shared<VISHTTPSession>();
  VISHTTPOrviaServer client(session);
  const std::string url = server.origin() + "/x";
  for (int round = 0; round < 3; ++round) {
    std::vector<std::future<CallResult>> calls;
    for (int i = 0; i < 4; ++i) {
      calls.push_back(std::async(std::launch::async, [&] { return get(client, url); }));
    }
    for (auto& call : calls) EXPECT_TRUE(call.get().succeeded);
  }
  EXPECT_EQ(mostAtOnce, 4);
  EXPECT_EQ(session->connectionsOpened(), 4) << "later rounds reuse the first round's handles";
}

// One handle keeps what does not change between calls (its options, the parsed URL, the header
// list); each call still goes out as it was asked and reports its own answer's URL.
TEST(HTTPSessionHandles, EachCallOnAKeptHandleSendsAndReportsItsOwnRequest) {
  std::mutex mutex;
  std::vector<Request> seen;
  VISLoopbackHTTPServer server([&](const Request& r, const Connection& connection) {
    {
      std::lock_guard lock(mutex);
      seen.push_back(r);
    }
    return connection.send(kOK);
  });
  struct Call {
    const char* method;
    std::string target;
    std::string cookie;
    std::optional<VISData> body;
  };
  const std::vector<Call> calls = {
      {"GET", "/am?CMD=AM_PRXY", "JSESSIONID=a", std::nullopt},
      {"GET", "/am?CMD=AM_PRXY", "JSESSIONID=a", std::nullopt},
      {"GET", "/am?CMD=AM_PRXY", "JSESSIONID=b", std::nullopt},
      {"POST", "/am?CMD=AM_PDOC", "JSESSIONID=b", VISData("1234")},
      {"GET", "/am?CMD=AM_PRXY", "JSESSIONID=b", std::nullopt},
      {"GET", "/other/file.pdf", "JSESSIONID=b", std::nullopt},
      {"GET", "/am?CMD=AM_PRXY", "JSESSIONID=b", std::nullopt},
      {"GET", "/am?CMD=AM_PRXY", "JSESSIONID=b", std::nullopt},
  };
  auto session = std::make_shared<VISHTTPSession>();
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const Call& call = calls[i];
    SCOPED_TRACE(std::to_string(i) + " " + call.method + " " + call.target);
    VISHTTPURLRequest request;
    request.URL = server.origin() + call.target;
    request.method = call.method;
    request.headers = {{"Cookie", call.cookie}};
    request.body = call.body;
    VISHTTPSession::Outcome outcome = session->perform(request);
    ASSERT_FALSE(outcome.transportError) << outcome.transportError->description;
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->URL(), request.URL);
    std::lock_guard lock(mutex);
    ASSERT_EQ(seen.size(), i + 1);
    EXPECT_EQ(seen.back().method, call.method);
    EXPECT_EQ(seen.back().target, call.target);
    EXPECT_EQ(seen.back().header("Cookie"), call.cookie);
    EXPECT_EQ(seen.back().body, call.body.value_or(""));
  }
  EXPECT_EQ(session->connectionsOpened(), 1);
}

}  // namespace
