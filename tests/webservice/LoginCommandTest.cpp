#include <gtest/gtest.h>

#include <regex>

#include "WebServiceFixtures.h"
#include "app/VISAutomationManagerLoginCommandInfo.h"
#include "foundation/VISAutomationManagerNumberCodec.h"
#include "foundation/VISBase64.h"
#include "foundation/VISLocalizationManagers.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalization.h"
#include "foundation/VISSecretMasking.h"
#include "jobs/VISJobManagers.h"
#include "json/VISJsonSerializer.h"
#include "server/VISConfigurationManagers.h"
#include "server/VISOrviaCommunications.h"
#include "support/VISNullCommunications.h"
#include "support/VISScopedEnvironment.h"
#include "update/VISUpdateManagers.h"
#include "webservice/VISWebService.h"
#include "webservice/VISWebServiceManager.h"

namespace {

using Login = VISAutomationManagerLoginCommandInfo;

// "c2VjcmV0LXNlc3Npb24=" is Base64 of "secret-session".
const std::string kBase = "varnorvia://Command/AM/Login?url=http%3A%2F%2Forvia.test%2Forvia";
const std::string kIds = "&userId=3&domainId=7&domainProfileId=2&languageId=1";
const std::string kSessionParameter = "&sessionId=c2VjcmV0LXNlc3Npb24=";

std::shared_ptr<Login> parse(const std::string& uri, VISError* error,
                             VISCommandContext collaborators = {}) {
  return Login::initWithURL(uri, collaborators, error);
}

TEST(LoginParsingTest, ParametersAreCheckedInTheirOrder) {
  struct Case {
    const char* name;
    std::string uri;
    long code;  // 0: parses
    std::string message;
  };
  const Case cases[] = {
      {"complete", kBase + kSessionParameter + kIds, 0, ""},
      {"names in any case",
       "varnorvia://Command/AM/Login?URL=http%3A%2F%2Fo%2Fx&SESSIONID=YWJj"
       "&USERID=3&DomainId=7&domainprofileid=2&LanguageID=1",
       0, ""},
      {"too few path components", "varnorvia://Command/AM?url=x", 1005,
       "The Automation Manager URI must have at least 3 parameters"},
      {"no url", "varnorvia://Command/AM/Login?sessionId=YWJj" + kIds, 1000,
       "The key: url has a nil value"},
      {"no session", kBase + kIds, 1000, "The key: sessionId has a nil value"},
      {"empty session", kBase + "&sessionId=" + kIds, 1004,
       "The key: sessionId has an empty value"},
      {"no user", kBase + kSessionParameter + "&domainId=7&domainProfileId=2&languageId=1", 1000,
       "The key: userId has a nil value"},
      {"domain not a number",
       kBase + kSessionParameter + "&userId=3&domainId=abc&domainProfileId=2&languageId=1", 1002,
       "Not a valid Automation Manager number: abc"},
      {"user zero checked last",
       kBase + kSessionParameter + "&userId=0&domainId=7&domainProfileId=2&languageId=1", 1002,
       "userId must be 1 or greater"},
      {"domain before user",
       kBase + kSessionParameter + "&userId=0&domainId=0&domainProfileId=0&languageId=0", 1002,
       "domainId must be 1 or greater"},
      {"profile before language",
       kBase + kSessionParameter + "&userId=0&domainId=7&domainProfileId=0&languageId=0", 1002,
       "domainProfileId must be 1 or greater"},
      {"language before user",
       kBase + kSessionParameter + "&userId=0&domainId=7&domainProfileId=2&languageId=0", 1002,
       "languageId must be 1 or greater"},
      {"negative user",
       kBase + kSessionParameter + "&userId=-4&domainId=7&domainProfileId=2&languageId=1", 1002,
       "userId must be 1 or greater"},
      {"url that is no URL",
       "varnorvia://Command/AM/Login?url=%3Cnot%20a%20url%3E" + kSessionParameter + kIds, 1000,
       "url must have a value"},
      {"session not Base64", kBase + "&sessionId=ab*c" + kIds, 1008, "Cannot decode sessionId: *"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VISError error = VISError::make("stale", 1, "left from before");
    auto login = parse(c.uri, &error);
    if (c.code == 0) {
      ASSERT_TRUE(login) << error.description;
      EXPECT_TRUE(error.empty());
      continue;
    }
    EXPECT_FALSE(login);
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.domain, VISError::kAgentDomain);
    if (c.message.back() == '*') {
      EXPECT_EQ(error.description.rfind(c.message.substr(0, c.message.size() - 1), 0), 0u)
          << error.description;
    } else {
      EXPECT_EQ(error.description, c.message);
    }
  }
  VISError error;
  EXPECT_FALSE(Login::initWithURL(std::nullopt, {}, &error));
  EXPECT_EQ(error.code, 1000);
  EXPECT_EQ(error.description, "The URL is nil");
}

TEST(LoginParsingTest, FieldsAreReadFromTheQuery) {
  VISError error;
  auto login = parse(
      "varnorvia://Command/AM/Login?url=https%3A%2F%2Fserver%2Forvia"
      "&sessionId=c2VjcmV0LXNlc3Npb24&userId=3&domainId=7&domainProfileId=2"
      "&languageId=5&browserName=Firefox&skipUpdateCheck=TRUE&=ignored&flag",
      &error);
  ASSERT_TRUE(login) << error.description;
  EXPECT_EQ(login->URL(), "https://server/orvia");
  EXPECT_EQ(login->sessionId(), "secret-session");  // padding restored
  EXPECT_EQ(login->userId(), 3);
  EXPECT_EQ(login->domainId(), 7);
  EXPECT_EQ(login->domainProfileId(), 2);
  EXPECT_EQ(login->languageId(), 5);
  EXPECT_TRUE(login->skipUpdateCheck());
  EXPECT_EQ(login->browserName(), "Firefox");
  EXPECT_EQ(login->parameters().count(""), 1u);  // "=ignored" is stored under an empty name
  EXPECT_EQ(login->parameters().count("flag"), 0u);
  EXPECT_EQ(login->originalVarnOrviaRestartURL().rfind("varnorvia://Command/AM/Login?", 0), 0u);

  auto plain = parse(kBase + kSessionParameter + kIds + "&skipUpdateCheck=yes", &error);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->skipUpdateCheck());
  EXPECT_EQ(plain->browserName(), "");
}

TEST(LoginParsingTest, AValueContainingEqualsSignsIsKeptWhole) {
  VISError error;
  auto login = Login::initWithURL(kBase + "&sessionId=YQ==" + kIds, {}, &error);
  ASSERT_TRUE(login) << error.description;
  EXPECT_EQ(login->sessionId(), "a");
  EXPECT_EQ(login->parameters().at("sessionid"), "YQ==");
  // A value whose "=" makes it no Base64 is kept as sent and then fails to decode.
  EXPECT_FALSE(Login::initWithURL(kBase + "&sessionId=YWJj=" + kIds, {}, &error));
  EXPECT_EQ(error.code, 1008);
  // The decoder quotes the text it could not read: that is the session id, so it is masked.
  EXPECT_EQ(error.description,
            "Cannot decode sessionId: The Base64 value could not be decoded: ****");
  const std::string secret = "c2VjcmV0LXNlc3Npb24taWQ*";
  EXPECT_FALSE(Login::initWithURL(kBase + "&sessionId=" + secret + kIds, {}, &error));
  EXPECT_EQ(error.code, 1008);
  EXPECT_EQ(error.description.find(secret), std::string::npos) << error.description;
  EXPECT_NE(error.description.find("c2Vj****"), std::string::npos) << error.description;
}

// The decoded session id becomes the value of the JSESSIONID cookie of every request.
struct SessionIdCase {
  const char* name;
  std::string decoded;
  bool accepted;
};

void PrintTo(const SessionIdCase& c, std::ostream* out) {
  *out << c.name;
}

class LoginSessionIdCharactersTest : public ::testing::TestWithParam<SessionIdCase> {};

TEST_P(LoginSessionIdCharactersTest, OnlyCookieOctetsAreAccepted) {
  const SessionIdCase& c = GetParam();
  const std::string encoded = VISBase64::encode(VISData(c.decoded.begin(), c.decoded.end()));
  VISError error;
  auto login = parse(kBase + "&sessionId=" + encoded + kIds, &error);
  if (c.accepted) {
    ASSERT_TRUE(login) << error.description;
    EXPECT_EQ(login->sessionId(), c.decoded);
    return;
  }
  EXPECT_FALSE(login);
  EXPECT_EQ(error.code, 1008);
  EXPECT_EQ(error.description, "The sessionId holds characters that a cookie cannot carry: " +
                                   VISSecretMasking::maskSessionId(encoded));
  EXPECT_EQ(error.description.find(encoded), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginSessionIdCharactersTest,
    ::testing::Values(
        SessionIdCase{"PlainToken", "0123456789ABCDEF.node-1_x!#$%&'()*+/:<=>?@[]^`{|}~", true},
        SessionIdCase{"HeaderInjection", "abc\r\nX-Injected: 1", false},
        SessionIdCase{"CarriageReturn", "abc\rdef", false},
        SessionIdCase{"LineFeed", "abc\ndef", false},
        SessionIdCase{"Nul", std::string("abc\0def", 7), false},
        SessionIdCase{"SecondCookie", "abc; JSESSIONID=other", false},
        SessionIdCase{"Semicolon", "abc;def", false}, SessionIdCase{"Comma", "abc,def", false},
        SessionIdCase{"Blank", "abc def", false}, SessionIdCase{"Tab", "abc\tdef", false},
        SessionIdCase{"DoubleQuote", "abc\"def", false},
        SessionIdCase{"Backslash", "abc\\def", false}, SessionIdCase{"Delete", "abc\x7f", false},
        SessionIdCase{"NonAscii", "abc\xc3\xa9", false}),
    [](const ::testing::TestParamInfo<SessionIdCase>& info) { return info.param.name; });

TEST(LoginParsingTest, ThePortRangeIsUsedOnlyWhenValid) {
  struct Case {
    std::string query;
    long from, to;
  };
  const Case cases[] = {
      {"&PortFrom=50000&PortTo=50010", 50000, 50010},
      {"&portFrom=8000&portTo=8000", 8000, 8000},
      {"&portFrom=50010&portTo=50000", 49152, 65535},
      {"&portFrom=0&portTo=10", 49152, 65535},
      {"&portFrom=1&portTo=70000", 49152, 65535},
      {"&portFrom=50000", 49152, 65535},
      {"&portTo=50000", 49152, 65535},
      {"&portFrom=abc&portTo=50000", 49152, 65535},
      {"", 49152, 65535},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    VISError error;
    auto login = parse(kBase + kSessionParameter + kIds + c.query, &error);
    ASSERT_TRUE(login) << error.description;
    EXPECT_EQ(login->portFrom(), c.from);
    EXPECT_EQ(login->portTo(), c.to);
  }
}

TEST(LoginIdentityTest, EqualityAndHashIgnoreSessionProfileAndLanguage) {
  VISError error;
  auto a = parse(kBase + "&sessionId=YWJj" + kIds, &error);
  auto b =
      parse(kBase + "&sessionId=eHl6&userId=3&domainId=7&domainProfileId=9&languageId=4", &error);
  auto otherDomain = parse(kBase +
                               "&sessionId=YWJj&userId=3&domainId=8&domainProfileId=2"
                               "&languageId=1",
                           &error);
  auto otherUser = parse(kBase +
                             "&sessionId=YWJj&userId=4&domainId=7&domainProfileId=2"
                             "&languageId=1",
                         &error);
  auto otherServer = parse(
      "varnorvia://Command/AM/Login?url=http%3A%2F%2Fother%2Forvia"
      "&sessionId=YWJj" +
          kIds,
      &error);
  ASSERT_TRUE(a && b && otherDomain && otherUser && otherServer);
  EXPECT_TRUE(a->isEqual(*b));
  EXPECT_EQ(a->hash(), b->hash());
  EXPECT_FALSE(a->isEqual(*otherDomain));
  EXPECT_FALSE(a->isEqual(*otherUser));
  EXPECT_FALSE(a->isEqual(*otherServer));
  vistest::FakeIdentity notALogin("http://orvia.test/orvia", 3, 7, "abc");
  EXPECT_FALSE(a->isEqual(notALogin));
}

TEST(LoginIdentityTest, TimeZoneParameterIsTheSystemOffset) {
  struct Case {
    const char* zone;
    const char* expected;
  };
  // POSIX zone texts without daylight saving, so the answer does not depend on the date.
  const Case cases[] = {{"UTC0", "GMT+00:00"},
                        {"IST-5:30", "GMT+05:30"},
                        {"EST5", "GMT-05:00"},
                        {"NPT-5:45", "GMT+05:45"}};
  VISError error;
  auto login = parse(kBase + kSessionParameter + kIds, &error);
  ASSERT_TRUE(login) << error.description;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    vistest::VISScopedEnvironment zone("TZ", std::string(c.zone));
    EXPECT_EQ(login->createConnectionQueryStringParameters().at("TIMEZONE"), c.expected);
  }
}

TEST(LoginIdentityTest, ConnectionParametersAndSerialisedFields) {
  VISError error;
  auto login = parse(kBase + kSessionParameter + kIds, &error);
  ASSERT_TRUE(login);
  auto parameters = login->createConnectionQueryStringParameters();
  EXPECT_EQ(parameters.at("APPSESSIONID"), "secret-session");
  EXPECT_EQ(parameters.at("LANGUAGEID"), "1");
  std::string user;
  ASSERT_TRUE(VISAutomationManagerNumberCodec::encode(VISNumber(3), &user));
  EXPECT_EQ(parameters.at("USERID"), user);
  std::string domain, profile;
  ASSERT_TRUE(VISAutomationManagerNumberCodec::encode(VISNumber(7), &domain));
  ASSERT_TRUE(VISAutomationManagerNumberCodec::encode(VISNumber(2), &profile));
  EXPECT_EQ(parameters.at("DOMAINID"), domain + "-" + profile);
  EXPECT_TRUE(std::regex_match(parameters.at("TIMEZONE"), std::regex(R"(GMT[+-]\d\d:\d\d)")));

  for (const char* field :
       {"URL", "sessionId", "userId", "domainId", "domainProfileId", "languageId"}) {
    EXPECT_TRUE(login->shouldSerialize(field)) << field;
  }
  EXPECT_FALSE(login->shouldSerialize("portFrom"));
  std::string json = VISJsonSerializer::jsonText(*login);
  EXPECT_NE(json.find("\"domainProfileId\""), std::string::npos) << json;
  EXPECT_EQ(json.find("portFrom"), std::string::npos) << json;

  Login::registerClasses();
  auto back = VISJsonSerializer::deserializeObject<Login>(json, &error);
  ASSERT_TRUE(back) << error.description;
  EXPECT_TRUE(back->isEqual(*login));
  EXPECT_EQ(back->sessionId(), "secret-session");
  EXPECT_EQ(back->domainProfileId(), 2);
}

// --- execute

class FakeCommunications : public vistest::VISNullCommunications {
 public:
  using VISNullCommunications::VISNullCommunications;
  bool getSessionState(bool* state, VISError*) override {
    VISPointerHelpers::set(state, true);
    return true;
  }
  bool notifyOrviaDesktopAgentPortSuccess(std::optional<long> port, VISError* error) override {
    calls->push_back("port " + std::to_string(port.value_or(0)));
    if (portAccepted) return true;
    VISPointerHelpers::set(error, VISError::make(VISError::kAgentDomain, 500, "HTTP 500 - Bad"));
    return false;
  }
  bool notifyOrviaDesktopAgentPortFailure(long code, VISError*) override {
    calls->push_back("failure " + std::to_string(code));
    return true;
  }
  std::string uniqueName() const override { return "fake"; }

  std::shared_ptr<std::vector<std::string>> calls;
  bool portAccepted = true;
};

struct Recorder {
  std::vector<std::string> calls;
};

class FakeConfiguration : public VISConfigurationManagers {
 public:
  explicit FakeConfiguration(std::shared_ptr<std::vector<std::string>> calls) : calls_(calls) {}
  bool getConfiguration(const std::shared_ptr<VISOrviaCommunications>&,
                        std::shared_ptr<VISOrviaConfigurations>*, VISError*) override {
    return false;
  }
  bool updateConfiguration(const std::shared_ptr<VISOrviaCommunications>&,
                           VISError* error) override {
    calls_->push_back("configuration");
    VISPointerHelpers::set(error, VISError::make(VISError::kAgentDomain, 1005, "no settings"));
    return false;
  }
  std::shared_ptr<VISGlobalConfiguration> globalConfiguration() const override { return nullptr; }

 private:
  std::shared_ptr<std::vector<std::string>> calls_;
};

class FakeLocalizer : public VISLocalizationManagers {
 public:
  explicit FakeLocalizer(std::shared_ptr<std::vector<std::string>> calls)
      : calls_(calls), phrases_(std::make_shared<VISOrviaLocalization>(nullptr, nullptr)) {}
  std::shared_ptr<VISOrviaLocalization> getLocalization(
      const std::shared_ptr<VISWebServiceIdentifier>&) override {
    calls_->push_back("phrases");
    return phrases_;
  }
  std::shared_ptr<VISOrviaLocalization> localizationFor(const VISWebServiceIdentifier*) override {
    return phrases_;
  }
  bool updateTokens(std::shared_ptr<VISOrviaCommunications>, VISError*) override {
    calls_->push_back("tokens");
    return false;
  }
  void localizeMainUserInterface() override { calls_->push_back("localize"); }
  std::shared_ptr<VISOrviaLocalization> lastLocalization() const override { return phrases_; }
  void setLastLocalization(std::shared_ptr<VISOrviaLocalization>) override {}
  ObserverId addLocalizeObserver(LocalizeObserver) override { return 0; }
  void removeLocalizeObserver(ObserverId) override {}

 private:
  std::shared_ptr<std::vector<std::string>> calls_;
  std::shared_ptr<VISOrviaLocalization> phrases_;
};

class FakeNotifier : public VISNotificationManagers {
 public:
  void show(const std::optional<std::string>& text, const std::string&, long type) override {
    shown.push_back({text.value_or(""), type});
  }
  void setPermissionApprovalHandler(std::function<void()>) override {}
  std::vector<std::pair<std::string, long>> shown;
};

class FakeUpdater : public VISUpdateManagers {
 public:
  bool update(std::shared_ptr<VISWebServiceIdentifier>,
              std::shared_ptr<VISOrviaLocalization>) override {
    return updating;
  }
  bool checkMajorVersionCompatibility(std::shared_ptr<VISWebServiceIdentifier>,
                                      std::shared_ptr<VISOrviaLocalization>,
                                      VISError* error) override {
    if (compatible) return true;
    VISPointerHelpers::set(error, VISError::make(VISError::kAgentDomain, 1013, "incompatible"));
    return false;
  }
  bool updating = false;
  bool compatible = true;
};

class LoginExecuteTest : public ::testing::Test {
 protected:
  VISCommandContext collaborators() {
    VISCommandContext c;
    c.webServiceManager = manager;
    c.configurationManager = std::make_shared<FakeConfiguration>(calls);
    c.log = environment.log;
    c.notifier = notifier;
    c.localizer = std::make_shared<FakeLocalizer>(calls);
    c.updater = updater;
    c.communications = [this](std::shared_ptr<VISWebServiceIdentifier> identity,
                              std::shared_ptr<VISHTTPOrviaServers>) {
      auto client = std::make_shared<FakeCommunications>(identity);
      client->calls = calls;
      client->portAccepted = portAccepted;
      return client;
    };
    return c;
  }
  std::shared_ptr<Login> login(const std::string& session = "c2VjcmV0LXNlc3Npb24=",
                               const std::string& extra = "") {
    VISError error;
    auto command =
        Login::initWithURL(kBase + "&sessionId=" + session + kIds + extra, collaborators(), &error);
    EXPECT_TRUE(command) << error.description;
    return command;
  }
  void TearDown() override {
    for (auto& service : manager->webServices()) manager->stopWebService(service->identifier());
  }
  std::vector<std::string> notificationTexts() const {
    std::vector<std::string> texts;
    for (const auto& [text, type] : notifier->shown)
      texts.push_back(text + "/" + std::to_string(type));
    return texts;
  }

  vistest::FakeEnvironment environment;
  std::shared_ptr<VISWebServiceManager> manager =
      VISWebServiceManager::create(environment.collaborators());
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<FakeNotifier> notifier = std::make_shared<FakeNotifier>();
  std::shared_ptr<FakeUpdater> updater = std::make_shared<FakeUpdater>();
  bool portAccepted = true;
};

TEST_F(LoginExecuteTest, ASuccessfulLoginStartsTheServiceAndReportsThePort) {
  auto command = login();
  VISError error;
  ASSERT_TRUE(command->execute(&error)) << error.description;
  ASSERT_EQ(manager->webServices().size(), 1u);
  uint16_t port = manager->webServices()[0]->port();
  EXPECT_EQ(*calls, (std::vector<std::string>{"configuration", "tokens", "localize", "phrases",
                                              "port " + std::to_string(port)}));
  VISOrviaLocalization phrases(nullptr, nullptr);
  EXPECT_EQ(notificationTexts(),
            (std::vector<std::string>{phrases.connecting() + "/0", phrases.connected() + "/0"}));
  for (const char* line :
       {"Login URI received", "Url             : http://orvia.test/orvia", "UserId          : 3",
        "PortFrom        : 49152", "Security Mode", "Unsecure - not using HTTPS",
        "No browser details supplied", "READ CONFIGURATION SETTINGS",
        "Unable to process the configuration settings",
        "ERROR applying configuration:", "Error code: 1005  Description: no settings",
        "Port notification to Orvia was successful"}) {
    EXPECT_TRUE(environment.log->contains(line)) << line << "\n" << environment.log->text();
  }
  EXPECT_TRUE(environment.log->contains("Notify Orvia that we are listening on port " +
                                        std::to_string(port)));
  EXPECT_EQ(environment.log->text().find("secret-session"), std::string::npos);
  EXPECT_TRUE(environment.log->find("SessionId       : "));
}

TEST_F(LoginExecuteTest, NoPortMeansFailureCodeMinus2AtTheServer) {
  environment.servers->takeAll = true;
  auto command = login("YWJj", "&portFrom=8000&portTo=8000");
  VISError error;
  EXPECT_FALSE(command->execute(&error));
  EXPECT_EQ(error.code, 1007);
  EXPECT_EQ(calls->back(), "failure -2");
  EXPECT_TRUE(environment.log->contains(
      "Notify Orvia that we could not open a port using special code -2"));
  EXPECT_EQ(environment.notificationsSeen().size(), 1u);  // connectionFailedNoPorts, once
  EXPECT_TRUE(manager->webServices().empty());
}

TEST_F(LoginExecuteTest, APortTheServerRefusesClosesTheServiceAgain) {
  portAccepted = false;
  auto command = login();
  VISError error;
  EXPECT_FALSE(command->execute(&error));
  EXPECT_EQ(error.code, 500);
  EXPECT_TRUE(manager->webServices().empty());
  EXPECT_TRUE(environment.log->contains("Port closed due to an error communicating with Orvia"));
  VISOrviaLocalization phrases(nullptr, nullptr);
  EXPECT_EQ(notificationTexts().back(), phrases.connectionFailedBadResponse() + "/2");
}

TEST_F(LoginExecuteTest, AnUpdateOrAnIncompatibleServerEndsTheLoginWithoutAService) {
  updater->updating = true;
  VISError error;
  EXPECT_TRUE(login()->execute(&error));
  EXPECT_TRUE(manager->webServices().empty());

  updater->updating = false;
  updater->compatible = false;
  EXPECT_FALSE(login()->execute(&error));
  EXPECT_EQ(error.code, 1013);
  EXPECT_TRUE(manager->webServices().empty());
}

TEST_F(LoginExecuteTest, ASecondLoginOfTheSameConnectionReplacesTheFirstService) {
  ASSERT_TRUE(login("Zmlyc3Q=")->execute());
  uint16_t firstPort = manager->webServices().at(0)->port();
  ASSERT_TRUE(login("c2Vjb25k")->execute());
  ASSERT_EQ(manager->webServices().size(), 1u);
  EXPECT_EQ(manager->webServices()[0]->identifier()->sessionId(), "second");
  EXPECT_FALSE(vistest::portAcceptsConnections(firstPort));
}

TEST_F(LoginExecuteTest, AnHttpsServerIsLoggedAsSecureAndFailsWithoutCertificates) {
  VISError error;
  auto command = Login::initWithURL(
      "varnorvia://Command/AM/Login?url=https%3A%2F%2Fserver%2Forvia&sessionId=YWJj" + kIds +
          "&browserName=Firefox&browserVersion=120",
      collaborators(), &error);
  ASSERT_TRUE(command) << error.description;
  EXPECT_FALSE(command->execute(&error));
  EXPECT_EQ(error.code, 1012);
  EXPECT_EQ(error.description, "The localhost certificate is not installed");
  EXPECT_TRUE(environment.log->contains("Secure - using HTTPS"));
  EXPECT_TRUE(environment.log->contains("Name    : Firefox"));
  EXPECT_TRUE(environment.log->contains("Version : 120"));
  EXPECT_EQ(calls->back(), "failure -2");
}

}  // namespace
