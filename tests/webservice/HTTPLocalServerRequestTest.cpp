// The request processor reads a POST's body where it lies: the request hands out its own body,
// checked once for UTF-8, and only a body that is UTF-8 text.
#include <gtest/gtest.h>

#include "webservice/VISHTTPLocalServerRequest.h"

namespace {

VISHTTPLocalServerRequest postWithBody(const std::string& body) {
  VISHTTPMessage message;
  message.method = "POST";
  message.target = "/";
  message.version = "HTTP/1.1";
  message.body = body;
  return VISHTTPLocalServerRequest(std::move(message), false);
}

TEST(HTTPLocalServerRequestBody, IsTheRequestsOwnBytesNotACopy) {
  const std::string json = R"({"type":"GETSYSTEMFONTS","sessionId":"S","domainId":7})";
  VISHTTPLocalServerRequest request = postWithBody(json);
  const std::string* body = request.utf8Body();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body, &request.request().body);
  EXPECT_EQ(request.utf8Body(), body) << "the same bytes each time";
  EXPECT_EQ(*body, json);
  EXPECT_EQ(request.bodyText(), json);
}

TEST(HTTPLocalServerRequestBody, ThatIsNoUTF8IsNone) {
  VISHTTPLocalServerRequest request = postWithBody("{\"type\":\"\xff\"}");
  EXPECT_EQ(request.utf8Body(), nullptr);
  EXPECT_EQ(request.bodyText(), std::nullopt);
  EXPECT_EQ(request.fullRequestText(), "POST / HTTP/1.1\n\n");
}

}  // namespace
