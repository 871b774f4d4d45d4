#include <gtest/gtest.h>
#include <httplib.h>

#include <optional>
#include <regex>

#include "WebServiceFixtures.h"
#include "email/VISSaveFilesToDoclibPayload.h"
#include "email/VISSendEmailPayload.h"
#include "jobs/VISBackgroundJobs.h"
#include "jobs/VISDocumentOpenDocumentLibraryPayload.h"
#include "jobs/VISJobManagers.h"
#include "jobs/VISJobsRegistration.h"
#include "webservice/VISWebJsonResponsePayload.h"
#include "webservice/VISWebService.h"
#include "webservice/VISWebServiceManager.h"

namespace {

using vistest::FakeIdentity;

const char* kSession = "Cl3arSessionText";

class RecordingJobManager : public VISJobManagers {
 public:
  std::size_t activeBackgroundJobCount() const override { return 0; }
  bool createJob(std::shared_ptr<VISBackgroundJobs>* job,
                 std::shared_ptr<VISSignaturePayload> payload,
                 std::shared_ptr<VISWebServiceIdentifier> identifier, VISError* error) override {
    std::lock_guard<std::mutex> guard(mutex);
    created.push_back(payload);
    identities.push_back(identifier);
    if (failCreation) {
      VISPointerHelpers::set(error, VISError::make(VISError::kAgentDomain, 1011,
                                                   "Unsupported job type for payload: X"));
      return false;
    }
    VISPointerHelpers::set(job, nullptr);
    return true;
  }
  void notifyComplete(const std::shared_ptr<VISBackgroundJobs>&) override {}
  void reactivateBackgroundJobs(std::shared_ptr<VISOrviaCommunications>) override {}
  void startBackgroundJob(std::shared_ptr<VISBackgroundJobs>) override {
    std::lock_guard<std::mutex> guard(mutex);
    ++started;
  }
  bool isDocumentAlreadyOpenForCurrentUser(
      const std::shared_ptr<VISDocumentOpenBasePayload>&,
      const std::shared_ptr<VISWebServiceIdentifier>&) override {
    return false;
  }

  std::mutex mutex;
  std::vector<std::shared_ptr<VISSignaturePayload>> created;
  std::vector<std::shared_ptr<VISWebServiceIdentifier>> identities;
  int started = 0;
  bool failCreation = false;
};

class WebRequestProcessorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VISJobsRegistration::registerClasses();
    VISWebJsonResponsePayload::registerClasses();
    auto collaborators = environment.collaborators();
    collaborators.jobManager = [this](std::shared_ptr<VISWebServiceManagers>) { return jobs; };
    manager = VISWebServiceManager::create(collaborators);
    identity = std::make_shared<FakeIdentity>("http://orvia.test/orvia", 3, 7, kSession);
    ASSERT_TRUE(manager->startWebService(identity, &service));
    port = service->port();
    environment.mainThread->runPending();
  }
  void TearDown() override { manager->stopWebService(identity); }

  httplib::Result post(const std::string& body, const std::string& path = "/") {
    httplib::Client client("127.0.0.1", port);
    return client.Post(path.c_str(), body, "application/json");
  }
  static std::string envelope(const std::string& type, const std::string& extra = "",
                              const std::string& session = kSession, int domain = 7) {
    return "{\"type\":\"" + type + "\",\"sessionId\":\"" + session +
           "\",\"domainId\":" + std::to_string(domain) + extra + "}";
  }

  vistest::FakeEnvironment environment;
  std::shared_ptr<RecordingJobManager> jobs = std::make_shared<RecordingJobManager>();
  std::shared_ptr<VISWebServiceManager> manager;
  std::shared_ptr<FakeIdentity> identity;
  std::shared_ptr<VISWebService> service;
  uint16_t port = 0;
};

void expectStandardHeaders(const httplib::Response& response) {
  EXPECT_EQ(response.get_header_value("Server"), "");  // no application wrapper in this fixture
  EXPECT_TRUE(std::regex_match(response.get_header_value("Date"),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")))
      << response.get_header_value("Date");
  EXPECT_EQ(response.get_header_value("Access-Control-Allow-Origin"), "*");
  EXPECT_EQ(response.get_header_value("Access-Control-Allow-Methods"), "POST, OPTIONS");
  EXPECT_EQ(response.get_header_value("Access-Control-Allow-Headers"), "content-type");
}

TEST_F(WebRequestProcessorTest, PostAnswersFollowTheStatusTable) {
  const std::string doclib = ",\"source\":\"DOCLIB\",\"accessType\":2,\"documentId\":42";
  struct Case {
    const char* name;
    std::string body;
    std::optional<bool> sessionValid;
    int status;
    std::string message;  // exact, or a prefix when it ends with "*"
    bool askedServer;
    size_t jobsCreated;
  };
  const Case cases[] = {
      {"not JSON", "this is not json", true, 2, "*", false, 0},
      {"empty body", "", true, 2, "*", false, 0},
      {"null", "null", true, 2, "*", false, 0},
      {"a list", "[1,2]", true, 2, "*", false, 0},
      {"deeply nested", std::string(200000, '[') + std::string(200000, ']'), true, 2, "*", false,
       0},
      {"session id a number", "{\"type\":\"GETSYSTEMFONTS\",\"sessionId\":5,\"domainId\":7}", true,
       4, "SessionId must be specified", false, 0},
      {"incomplete envelope", "{\"type\":\"GETSYSTEMFONTS\",\"domainId\":7}", true, 4,
       "SessionId must be specified", false, 0},
      {"domain zero", envelope("GETSYSTEMFONTS", "", kSession, 0), true, 4,
       "DomainId must be greater than zero", false, 0},
      {"other session", envelope("GETSYSTEMFONTS", "", "cl3arSessionText"), true, 1,
       "The request's sessionId is invalid", false, 0},
      {"other domain", envelope("GETSYSTEMFONTS", "", kSession, 8), true, 1,
       "The request's domainId is invalid", false, 0},
      {"fractional domain",
       "{\"type\":\"GETSYSTEMFONTS\",\"sessionId\":\"" + std::string(kSession) +
           "\",\"domainId\":7.5}",
       true, 1, "The request's domainId is invalid", false, 0},
      {"session rejected", envelope("GETSYSTEMFONTS"), false, 1, "Session was rejected by Orvia",
       true, 0},
      {"server unreachable", envelope("GETSYSTEMFONTS"), std::nullopt, 1,
       "The server could not be reached", true, 0},
      {"fonts", envelope("GETSYSTEMFONTS"), true, 0, "OK", true, 0},
      {"suppressed type", envelope("TaskInfo"), true, 0, "OK", true, 0},
      {"unknown type", envelope("PRINT"), true, 3, "Type 'PRINT' is not supported", true, 0},
      {"unknown source", envelope("OPENDOCUMENT", ",\"source\":\"FAX\",\"accessType\":1"), true, 3,
       "Document type 'FAX' is not supported", true, 0},
      {"payload fails its validation",
       envelope("opendocument", ",\"source\":\"doclib\",\"accessType\":2,\"documentId\":42"), true,
       4, "Source must be DOCLIB for this type", true, 0},
      {"accepted document", envelope("OPENDOCUMENT", doclib), true, 0, "OK", true, 1},
      {"CV import", envelope("savefilestodoclib", ",\"files\":[{\"url\":\"file:///cv.pdf\"}]"),
       true, 0, "OK", true, 1},
      {"e-mail without a template", envelope("SENDEMAIL", ",\"emailTemplateId\":0"), true, 4,
       "emailTemplateId must be greater than zero", true, 0},
      {"e-mail", envelope("SendEmail", ",\"emailTemplateId\":\"12\""), true, 0, "OK", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    environment.sessionValid = c.sessionValid;
    int queriesBefore = environment.sessionQueries;
    size_t createdBefore = jobs->created.size();
    auto result = post(c.body);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
    expectStandardHeaders(*result);
    std::smatch match;
    ASSERT_TRUE(
        std::regex_search(result->body, match, std::regex(R"re("statusCode"\s*:\s*(\d+))re")))
        << result->body;
    EXPECT_EQ(std::stoi(match[1]), c.status) << result->body;
    if (c.message.back() == '*') {
      EXPECT_NE(result->body.find("\"statusMessage\""), std::string::npos);
    } else {
      EXPECT_NE(result->body.find("\"statusMessage\" : \"" + c.message + "\""), std::string::npos)
          << result->body;
    }
    EXPECT_EQ(environment.sessionQueries > queriesBefore, c.askedServer);
    EXPECT_EQ(jobs->created.size() - createdBefore, c.jobsCreated);
  }
  EXPECT_EQ(jobs->started, 3);
  auto created =
      std::dynamic_pointer_cast<VISDocumentOpenDocumentLibraryPayload>(jobs->created.at(0));
  ASSERT_TRUE(created);
  EXPECT_EQ(created->documentId().value_or(VISNumber(0)).int64Value(), 42);
  EXPECT_TRUE(jobs->identities.at(0)->isEqual(*identity));
  auto files = std::dynamic_pointer_cast<VISSaveFilesToDoclibPayload>(jobs->created.at(1));
  ASSERT_TRUE(files);
  ASSERT_EQ(files->files().size(), 1u);
  EXPECT_EQ(files->files()[0]->url(), std::optional<std::string>("file:///cv.pdf"));
  auto email = std::dynamic_pointer_cast<VISSendEmailPayload>(jobs->created.back());
  ASSERT_TRUE(email);
  EXPECT_EQ(email->emailTemplateId().value_or(VISNumber(0)).int64Value(), 12);
}

TEST_F(WebRequestProcessorTest, TheFontsAnswerCarriesItsTypeAndTheSingleFont) {
  auto result = post(envelope("GETSYSTEMFONTS"));
  ASSERT_TRUE(result);
  EXPECT_NE(result->body.find("\"$type\" : \"VISFontsWebJsonResponse\""), std::string::npos)
      << result->body;
  EXPECT_TRUE(std::regex_search(result->body,
                                std::regex(R"re("fonts"\s*:\s*\[\s*"No fonts \(Mac\)"\s*\])re")))
      << result->body;
  EXPECT_TRUE(
      environment.log->find("JSON request: " + std::to_string(envelope("GETSYSTEMFONTS").size()) +
                            " characters => JSON response: 0 (Acknowledged) - OK"));
}

TEST_F(WebRequestProcessorTest, AJobThatCannotBeCreatedIsAnsweredStatus3) {
  jobs->failCreation = true;
  auto result =
      post(envelope("OPENDOCUMENT", ",\"source\":\"DOCLIB\",\"accessType\":1,\"documentId\":5"));
  ASSERT_TRUE(result);
  EXPECT_NE(result->body.find("\"statusCode\" : 3"), std::string::npos) << result->body;
  EXPECT_NE(result->body.find("Unsupported job type for payload: X"), std::string::npos);
  EXPECT_EQ(jobs->started, 0);
}

TEST_F(WebRequestProcessorTest, PagesOptionsAndNotFound) {
  httplib::Client client("127.0.0.1", port);
  struct Case {
    const char* method;
    const char* path;
    int status;
    bool emptyBody;
    const char* contentType;
  };
  const Case cases[] = {
      {"GET", "/", 200, false, "text/html; charset=utf-8"},
      {"GET", "/JSONTEST/index.HTML", 200, false, "text/html; charset=utf-8"},
      {"GET", "/stylesheet.css", 200, false, "text/css; charset=utf-8"},
      {"GET", "/nothing-here", 404, false, "text/html; charset=utf-8"},
      {"OPTIONS", "/", 200, true, "text/html; charset=utf-8"},
      {"OPTIONS", "/jsontest/", 200, true, "text/html; charset=utf-8"},
      {"OPTIONS", "/nothing-here", 404, true, "text/html; charset=utf-8"},
      {"POST", "/jsontest", 404, false, "text/html; charset=utf-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    httplib::Request request;
    request.method = c.method;
    request.path = c.path;
    if (std::string(c.method) == "POST") {
      request.body = envelope("GETSYSTEMFONTS");
      request.set_header("Content-Type", "application/json");
    }
    auto result = client.send(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->body.empty(), c.emptyBody);
    EXPECT_EQ(result->get_header_value("Content-Type"), c.contentType);
    expectStandardHeaders(*result);
    if (std::string(c.method) == "OPTIONS" && c.status == 200) {
      EXPECT_EQ(result->get_header_value("Allow"), "GET, POST, OPTIONS");
    }
    if (c.status == 404 && !c.emptyBody) {
      EXPECT_NE(result->body.find("The requested resource cannot be found"), std::string::npos);
    }
  }
  EXPECT_TRUE(environment.log->find("HTTP request: GET http://127.0.0.1:" + std::to_string(port) +
                                    "/nothing-here => HTTP response: 404 Not Found"))
      << environment.log->text();
}

// Chromium asks before a page on a network address may call localhost.
TEST_F(WebRequestProcessorTest, APrivateNetworkPreflightIsAllowed) {
  httplib::Client client("127.0.0.1", port);
  struct Case {
    const char* name;
    std::optional<std::string> asked;
    std::string allowed;
  };
  const Case cases[] = {{"asked", "true", "true"},
                        {"not asked", std::nullopt, ""},
                        {"asked with another value", "false", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Headers headers = {{"Origin", "http://192.168.1.20"},
                                {"Access-Control-Request-Method", "POST"}};
    if (c.asked) headers.emplace("Access-Control-Request-Private-Network", *c.asked);
    httplib::Request request;
    request.method = "OPTIONS";
    request.path = "/";
    request.headers = headers;
    auto result = client.send(request);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    expectStandardHeaders(*result);
    EXPECT_EQ(result->get_header_value("Access-Control-Allow-Private-Network"), c.allowed);
  }
}

TEST_F(WebRequestProcessorTest, TheStartPageShowsThePortAndOnlyTheMaskedSession) {
  httplib::Client client("127.0.0.1", port);
  auto result = client.Get("/");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->body.find(kSession), std::string::npos);
  EXPECT_NE(result->body.find(">" + std::to_string(port) + "<"), std::string::npos);
  EXPECT_NE(result->body.find(">http<"), std::string::npos);
  EXPECT_NE(result->body.find(">7<"), std::string::npos);
  EXPECT_EQ(result->body.find("{SESSIONID}"), std::string::npos);
}

TEST_F(WebRequestProcessorTest, AHostilePathIsEscapedOnceInTheErrorPage) {
  std::string answer = vistest::exchange(
      port, {"GET /x\"y'z<b>&amp HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"});
  ASSERT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer;
  EXPECT_NE(answer.find("/x&quot;y&apos;z&lt;b&gt;&amp;amp"), std::string::npos) << answer;
  EXPECT_EQ(answer.find("<b>"), std::string::npos);
}

TEST_F(WebRequestProcessorTest, LogoutAnswersThenClosesThePortAndRemovesTheService) {
  auto result = post(envelope("LOGOUT"));
  ASSERT_TRUE(result);
  EXPECT_NE(result->body.find("\"statusCode\" : 0"), std::string::npos) << result->body;
  EXPECT_FALSE(vistest::portAcceptsConnections(port));
  EXPECT_TRUE(manager->webServices().empty());
  EXPECT_TRUE(environment.log->contains("Executing logout..."));
  auto notes = environment.notificationsSeen();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].text, "<disconnected>");
  EXPECT_EQ(notes[0].type, 0);
  EXPECT_FALSE(service->hasPendingSessionCheck());
}

TEST_F(WebRequestProcessorTest, AValidRequestPostponesTheSessionCheck) {
  environment.mainThread->advance(std::chrono::seconds(500));
  ASSERT_TRUE(post(envelope("GETSYSTEMFONTS")));
  int afterRequest = environment.sessionQueries;
  environment.mainThread->advance(std::chrono::seconds(500));
  EXPECT_EQ(environment.sessionQueries, afterRequest);  // 1000 s since start, 500 since request
  environment.mainThread->advance(std::chrono::seconds(100));
  EXPECT_EQ(environment.sessionQueries, afterRequest + 1);
}

TEST_F(WebRequestProcessorTest, TheSupportModeViewSeesEachExchangeWithTheSessionMasked) {
  ASSERT_TRUE(post(envelope("GETSYSTEMFONTS")));
  std::lock_guard<std::mutex> guard(environment.mutex);
  ASSERT_FALSE(environment.networkEvents.empty());
  const std::string& last = environment.networkEvents.back();
  EXPECT_EQ(last.rfind("update " + std::to_string(port) + "\nPOST / HTTP/1.1\n", 0), 0u) << last;
  EXPECT_NE(last.find("HTTP/1.1 200 OK"), std::string::npos);
  EXPECT_EQ(last.find(kSession), std::string::npos);
}

}  // namespace
