// What a server that stops answering, or answers slowly, does to a call; and the cancellation
// that lets the agent end whatever its calls are doing.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "server/VISHTTPOrviaServer.h"
#include "support/VISScopedEnvironment.h"
#include "support/VISStallingServer.h"

namespace {

using namespace std::chrono_literals;
using vistest::VISStallingServer;

struct CallResult {
  bool succeeded = false;
  VISError error;
  std::string body;
};

CallResult call(std::shared_ptr<VISHTTPSession> session, const std::string& url) {
  VISHTTPOrviaServer client(std::move(session));
  std::shared_ptr<VISHTTPOrviaResponse> response;
  CallResult result;
  result.succeeded = client.request(VISHTTPOrviaRequest(url, "GET"), &response, &result.error);
  if (response && response->bodyText()) result.body = *response->bodyText();
  return result;
}

TEST(HTTPSessionLimitsTest, EveryCallHasAThirtySecondStallLimitUnlessTheEnvironmentSetsOne) {
  EXPECT_EQ(VISHTTPSession().stallTimeoutSeconds(), 30);
  struct Case {
    const char* value;
    long seconds;
  };
  const Case cases[] = {{"7", 7}, {"0", 30}, {"-3", 30}, {"abc", 30}, {"5s", 30}, {"", 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    vistest::VISScopedEnvironment stall{VISHTTPSession::kStallTimeEnvironmentVariable,
                                        std::string(c.value)};
    EXPECT_EQ(VISHTTPSession::stallTimeoutFromEnvironment(), c.seconds);
  }
}

TEST(HTTPSessionLimitsTest, ACallToAServerThatNeverAnswersEndsAfterTheStallTime) {
  VISStallingServer server;
  auto session = std::make_shared<VISHTTPSession>(1);
  auto started = std::chrono::steady_clock::now();
  CallResult result = call(session, server.origin() + "/orvia");
  EXPECT_FALSE(result.succeeded);
  EXPECT_EQ(result.error.domain, VISHTTPSession::kCurlErrorDomain);
  EXPECT_EQ(result.error.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1s);
  EXPECT_EQ(server.connectionsAccepted(), 1);
}

TEST(HTTPSessionLimitsTest, AnAnswerThatKeepsMovingMayTakeLongerThanTheStallTime) {
  const std::string body = "slow but steady bytes";
  // One byte every 200 ms: more than 4 s for the whole body against a stall time of 3 s.
  VISStallingServer server(200ms, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                      std::to_string(body.size()) + "\r\n\r\n" + body);
  auto session = std::make_shared<VISHTTPSession>(3);
  auto started = std::chrono::steady_clock::now();
  CallResult result = call(session, server.origin() + "/orvia");
  EXPECT_TRUE(result.succeeded) << result.error.description;
  EXPECT_EQ(result.body, body);
  EXPECT_GT(std::chrono::steady_clock::now() - started, 3s);
}

TEST(HTTPSessionLimitsTest, CancellingEndsCallsInFlightAndEveryLaterCall) {
  VISStallingServer server;
  auto session = std::make_shared<VISHTTPSession>(VISHTTPSession::kNoStallTimeout);
  auto inFlight = std::async(std::launch::async, [&] { return call(session, server.origin()); });
  // The call is on the wire once the server has its connection.
  for (int i = 0; i < 500 && server.connectionsAccepted() == 0; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(server.connectionsAccepted(), 1);
  EXPECT_EQ(inFlight.wait_for(200ms), std::future_status::timeout);
  session->cancelAll();
  EXPECT_TRUE(session->isCancelled());
  ASSERT_EQ(inFlight.wait_for(20s), std::future_status::ready);
  for (const CallResult& result : {inFlight.get(), call(session, server.origin())}) {
    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.error.domain, VISHTTPSession::kCurlErrorDomain);
    EXPECT_EQ(result.error.code, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_EQ(result.error.description, VISHTTPSession::kCancelledText);
  }
  // The later call never reached the server.
  EXPECT_EQ(server.connectionsAccepted(), 1);
}

}  // namespace
