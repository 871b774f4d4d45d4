#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/VISFakeApplication.h"
#include "support/VISTemporaryFolder.h"
#include "webservice/VISFontsWebJsonResponse.h"
#include "webservice/VISWebContentHandler.h"
#include "webservice/VISWebJsonResponsePayload.h"

namespace {

const std::string kResources = std::string(VIS_SOURCE_DIR) + "/resources";

TEST(WebContentHandlerTest, PagesAreFoundUnderTheirPathsInAnyCaseAndWithoutQuery) {
  VISWebContentHandler handler(nullptr, kResources);
  struct Case {
    const char* url;
    const char* marker;  // text of the page expected, or null for no page
    const char* type;
  };
  const Case cases[] = {
      {"/", "Local web service", "text/html; charset=utf-8"},
      {"/INDEX.HTM", "Local web service", "text/html; charset=utf-8"},
      {"http://localhost:8000/index.html?x=1", "Local web service", "text/html; charset=utf-8"},
      {"/JsonTest", "JSON test page", "text/html; charset=utf-8"},
      {"/jsontest/", "JSON test page", "text/html; charset=utf-8"},
      {"/jsontest/index.htm", "JSON test page", "text/html; charset=utf-8"},
      {"/jsontest/INDEX.html", "JSON test page", "text/html; charset=utf-8"},
      {"/stylesheet.css", "font-family", "text/css; charset=utf-8"},
      {"/error.htm", nullptr, nullptr},
      {"/jsontest/other", nullptr, nullptr},
      {"/nothing", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    auto content = handler.getContentFor(c.url);
    auto type = handler.getContentTypeFor(c.url);
    if (!c.marker) {
      EXPECT_FALSE(content);
      EXPECT_FALSE(type);
      continue;
    }
    ASSERT_TRUE(content);
    EXPECT_NE(content->find(c.marker), std::string::npos);
    EXPECT_EQ(type.value_or(""), c.type);
  }
}

TEST(WebContentHandlerTest, EveryPagePlaceholderIsInThePagesAndTheTestPageNeverShowsTheSession) {
  VISWebContentHandler handler(nullptr, kResources);
  std::string index = handler.getContentFor("/").value_or("");
  for (const char* placeholder :
       {"{ODANAME}", "{SESSIONID}", "{DOMAINID}", "{ODAPORT}", "{PROTOCOL}"}) {
    EXPECT_NE(index.find(placeholder), std::string::npos) << placeholder;
  }
  // The JSON test page lets the tester enter the session id instead of showing it.
  std::string test = handler.getContentFor("/jsontest").value_or("");
  EXPECT_EQ(test.find("{SESSIONID}"), std::string::npos);
  EXPECT_NE(test.find("id=\"sessionId\""), std::string::npos);
}

TEST(WebContentHandlerTest, SanitizeEscapesEachSpecialCharacterExactlyOnce) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"&", "&amp;"},
      {"&amp;", "&amp;amp;"},
      {"\"q\" 'a' <b>", "&quot;q&quot; &apos;a&apos; &lt;b&gt;"},
      {"<script>alert('x&y')</script>", "&lt;script&gt;alert(&apos;x&amp;y&apos;)&lt;/script&gt;"},
  };
  for (const auto& [text, escaped] : cases) {
    EXPECT_EQ(VISWebContentHandler::sanitizeHTML(text), escaped) << text;
  }
}

TEST(WebContentHandlerTest, ReplacementsFillEveryOccurrenceWithEscapedValues) {
  std::string filled = VISWebContentHandler::performReplacements("{A}-{B}-{A}-{a}",
                                                                 {{"{A}", "<1>"}, {"{B}", "two"}});
  EXPECT_EQ(filled, "&lt;1&gt;-two-&lt;1&gt;-{a}");
}

// Each thread keeps its last filled page; another value or another page is filled anew.
TEST(WebContentHandlerTest, ARepeatedFillFollowsItsValuesAndPage) {
  using Handler = VISWebContentHandler;
  EXPECT_EQ(Handler::performReplacements("<{P}>", {{"{P}", "1"}}), "<1>");
  EXPECT_EQ(Handler::performReplacements("<{P}>", {{"{P}", "1"}}), "<1>");
  EXPECT_EQ(Handler::performReplacements("<{P}>", {{"{P}", "2"}}), "<2>");
  EXPECT_EQ(Handler::performReplacements("[{P}]", {{"{P}", "2"}}), "[2]");
  EXPECT_EQ(Handler::performReplacements("[{P}]", {{"{P}", "2"}, {"{Q}", "3"}}), "[2]");
  EXPECT_EQ(Handler::performReplacements("[{P}{Q}]", {{"{P}", "2"}, {"{Q}", "3"}}), "[23]");
}

// A value is the page's text, not a template: an error message or a path that holds a
// placeholder's name keeps it.
TEST(WebContentHandlerTest, AValueHoldingAPlaceholderIsNotFilledAgain) {
  const std::string filled = VISWebContentHandler::performReplacements(
      "{ERROR_COMMENTS}|{URL}|{A}{B}",
      {{"{ERROR_COMMENTS}", "see {URL}"}, {"{URL}", "/x"}, {"{A}", "{B}"}, {"{B}", "b"}});
  EXPECT_EQ(filled, "see {URL}|/x|{B}b");
}

// The error page names the listener as a browser sees it.
static std::shared_ptr<vistest::VISFakeApplication> listenerApplication() {
  auto application = std::make_shared<vistest::VISFakeApplication>();
  application->webListener = "Orvia Desktop Agent Web Listener/1.0.0 (Mac)";
  return application;
}

TEST(WebContentHandlerTest, TheErrorPageShowsAHostilePathEscapedExactlyOnce) {
  vistest::VISTemporaryFolder temporary("web-content-error-page");
  const std::filesystem::path& folder = temporary.path();
  std::ofstream(folder / "error.htm")
      << "{HTTP_STATUS_CODE}|{HTTP_STATUS_DESCRIPTION}|{ERROR_COMMENTS}|{URL}|{ODANAME}";
  VISWebContentHandler handler(listenerApplication(), folder.string());
  std::string page =
      handler.getErrorPage(404, "The requested resource cannot be found",
                           "http://localhost:8000/a\"b'c<img src=x onerror=alert(1)>&d?q=<x>");
  EXPECT_EQ(page,
            "404|not found|The requested resource cannot be found|"
            "/a&quot;b&apos;c&lt;img src=x onerror=alert(1)&gt;&amp;d|"
            "Orvia Desktop Agent Web Listener/1.0.0 (Mac)");
}

TEST(WebContentHandlerTest, MissingResourcesLeaveNoPagesAndAnEmptyErrorPage) {
  VISWebContentHandler handler(nullptr, "/nonexistent-resources-folder");
  EXPECT_FALSE(handler.getContentFor("/"));
  EXPECT_EQ(handler.getErrorPage(404, "x", "/"), "");
}

TEST(WebJsonResponsePayloadTest, StatusCodesOutsideTheRangeAreRefused) {
  for (int code : {-1, 5, 100}) {
    VISError error;
    EXPECT_FALSE(VISWebJsonResponsePayload::initWithResponse(code, "m", &error)) << code;
    EXPECT_EQ(error.code, 1002);
    EXPECT_EQ(error.description, "Enum value was outside of the legal range");
    error = {};
    EXPECT_FALSE(VISFontsWebJsonResponse::initWithResponse(code, "m", &error)) << code;
    EXPECT_EQ(error.code, 1002);
  }
  for (int code = 0; code <= 4; ++code) {
    auto answer = VISWebJsonResponsePayload::initWithResponse(code, "m");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->statusCode().int64Value(), code);
  }
}

TEST(WebJsonResponsePayloadTest, StatusCodeTexts) {
  const std::pair<int, const char*> cases[] = {
      {0, "Acknowledged"},    {1, "Unauthorized"},      {2, "Malformed Request"},
      {3, "Unknown Command"}, {4, "Validation Failed"}, {7, "Unknown status code (7)"}};
  for (const auto& [code, text] : cases) {
    EXPECT_EQ(VISWebJsonResponsePayload::statusCodeString(code), text);
  }
}

TEST(WebJsonResponsePayloadTest, OnlyTheStatusMembersAndTheFontsAreSerialised) {
  auto fonts = VISFontsWebJsonResponse::initWithResponse(0, "OK");
  ASSERT_TRUE(fonts);
  EXPECT_EQ(fonts->classInfo().name, "VISFontsWebJsonResponse");
  EXPECT_EQ(fonts->classInfo().base, &VISWebJsonResponsePayload::staticClassInfo());
  EXPECT_TRUE(fonts->shouldSerialize("fonts"));
  EXPECT_TRUE(fonts->shouldSerialize("statusCode"));
  EXPECT_TRUE(fonts->shouldSerialize("statusMessage"));
  EXPECT_FALSE(fonts->shouldSerialize("webResponseStatusCode"));
  EXPECT_EQ(fonts->classType("fonts").value_or(""), VISClassInfo::kStringClass);
  VISMemberValue list = fonts->classInfo().members.at(0).getter(*fonts);
  ASSERT_TRUE(std::holds_alternative<VISList>(list));
  ASSERT_EQ(std::get<VISList>(list).size(), 1u);
  EXPECT_EQ(std::get<std::string>(std::get<VISList>(list)[0]), "No fonts (Mac)");
}

}  // namespace
