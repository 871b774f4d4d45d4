#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "WebServiceFixtures.h"
#include "foundation/VISSerialQueue.h"
#include "webservice/VISWebService.h"
#include "webservice/VISWebServiceManager.h"

namespace {

using vistest::FakeIdentity;

const char* kSession = "S3cretSessionValue";

class WebServiceTest : public ::testing::Test {
 protected:
  std::shared_ptr<VISWebServiceManager> makeManager() {
    return VISWebServiceManager::create(environment.collaborators());
  }
  std::shared_ptr<FakeIdentity> identity(long from, long to, long domain = 7,
                                         std::string session = kSession,
                                         std::string url = "http://orvia.test/orvia") {
    return std::make_shared<FakeIdentity>(url, 3, domain, session, from, to);
  }
  void TearDown() override {
    for (auto& service : manager->webServices()) manager->stopWebService(service->identifier());
  }

  vistest::FakeEnvironment environment;
  std::shared_ptr<VISWebServiceManager> manager = makeManager();
};

TEST_F(WebServiceTest, PortSelectionTriesEveryPortOfTheRangeOnceInRandomOrder) {
  struct Case {
    const char* name;
    long from, to;
    std::set<uint16_t> taken;
    bool takeAll;
    bool opens;
    std::set<uint16_t> expectedAttempts;
  };
  std::set<uint16_t> eleven;
  for (uint16_t p = 8000; p <= 8010; ++p) eleven.insert(p);
  std::set<uint16_t> allButOne = eleven;
  allButOne.erase(8004);
  const Case cases[] = {
      {"single port", 8000, 8000, {}, false, true, {8000}},
      {"single port taken", 8000, 8000, {}, true, false, {8000}},
      {"reversed range, all taken", 8010, 8000, {}, true, false, eleven},
      {"only 8004 free", 8000, 8010, allButOne, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vistest::FakeEnvironment env;
    env.servers->taken = c.taken;
    env.servers->takeAll = c.takeAll;
    auto mgr = VISWebServiceManager::create(env.collaborators());
    std::shared_ptr<VISWebService> service;
    VISError error;
    bool opened = mgr->startWebService(identity(c.from, c.to), &service, &error);
    EXPECT_EQ(opened, c.opens) << error.description;
    std::vector<uint16_t> attempts = env.servers->attempts();
    std::set<uint16_t> distinct(attempts.begin(), attempts.end());
    EXPECT_EQ(distinct.size(), attempts.size()) << "a port was tried twice";
    if (!c.expectedAttempts.empty()) {
      EXPECT_EQ(distinct, c.expectedAttempts);
    }
    if (opened) {
      ASSERT_TRUE(service);
      EXPECT_NE(service->port(), 0);
      if (!c.taken.empty()) {
        EXPECT_EQ(attempts.back(), 8004);
      }
      mgr->stopWebService(service->identifier());
      continue;
    }
    EXPECT_EQ(error.code, 1007);
    EXPECT_EQ(error.description,
              "There are no available ports.  Last error: Address already in use");
    auto notes = env.notificationsSeen();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, "<connectionFailedNoPorts>");
    EXPECT_EQ(notes[0].title, "<appNameAndVersionLocalized>");
    EXPECT_EQ(notes[0].type, 2);
    EXPECT_TRUE(mgr->webServices().empty());
  }
}

TEST_F(WebServiceTest, TheDefaultRangeOpensAPortWithinIt) {
  std::shared_ptr<VISWebService> service;
  ASSERT_TRUE(manager->startWebService(identity(49152, 65535), &service));
  auto attempts = environment.servers->attempts();
  ASSERT_EQ(attempts.size(), 1u);
  EXPECT_GE(attempts[0], 49152);
}

TEST(WebServicePortsTest, RandomPortFromAMissingOrEmptyList) {
  VISError error;
  uint16_t port = 0;
  EXPECT_FALSE(VISWebService::getRandomPort(nullptr, &port, &error));
  EXPECT_EQ(error.code, 1000);
  EXPECT_EQ(error.description, "The port array is nil");
  std::vector<uint16_t> empty;
  EXPECT_FALSE(VISWebService::getRandomPort(&empty, &port, &error));
  EXPECT_EQ(error.code, 1004);
  EXPECT_EQ(error.description, "The port array has zero elements");
  std::vector<uint16_t> one{8123};
  EXPECT_TRUE(VISWebService::getRandomPort(&one, &port, &error));
  EXPECT_EQ(port, 8123);
  EXPECT_TRUE(one.empty());
}

TEST_F(WebServiceTest, AnEqualIdentityReplacesTheRunningServiceAndAnotherDomainRunsBeside) {
  std::shared_ptr<VISWebService> first, second, other;
  ASSERT_TRUE(manager->startWebService(identity(49152, 65535, 7, "first-session"), &first));
  uint16_t firstPort = first->port();
  ASSERT_TRUE(vistest::portAcceptsConnections(firstPort));

  ASSERT_TRUE(manager->startWebService(identity(49152, 65535, 7, "second-session"), &second));
  EXPECT_FALSE(vistest::portAcceptsConnections(firstPort));
  EXPECT_EQ(first->port(), 0);
  ASSERT_EQ(manager->webServices().size(), 1u);
  EXPECT_EQ(manager->webServices()[0]->identifier()->sessionId(), "second-session");

  ASSERT_TRUE(manager->startWebService(identity(49152, 65535, 8, "third-session"), &other));
  EXPECT_EQ(manager->webServices().size(), 2u);
  EXPECT_TRUE(vistest::portAcceptsConnections(second->port()));

  auto stopped = environment.log->find("Stopping service on port " + std::to_string(firstPort));
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->identifier, "Web Service (" + std::to_string(firstPort) + ")");
  auto banner = environment.log->find("STOPPED WEB SERVER FOR session ID ");
  ASSERT_TRUE(banner);
  EXPECT_EQ(banner->identifier, "Web Service");
  EXPECT_EQ(environment.networkEvents.at(0), "add " + std::to_string(firstPort) + " http");
  EXPECT_EQ(environment.networkEvents.at(1), "remove " + std::to_string(firstPort));
}

TEST_F(WebServiceTest, AMissingIdentityIsRefused) {
  VISError error;
  EXPECT_FALSE(manager->startWebService(nullptr, nullptr, &error));
  EXPECT_EQ(error.code, 1000);
  EXPECT_EQ(error.description, "Web service identifier was nil");
  manager->stopWebService(nullptr);
}

TEST_F(WebServiceTest, TheSessionCheckRunsTenMinutesAfterStartAndActsOnTheAnswer) {
  struct Case {
    const char* name;
    std::optional<bool> valid;
    bool serviceStays;
    bool rearmed;
    const char* logLine;
  };
  const Case cases[] = {
      {"valid", true, true, true, nullptr},
      {"rejected", false, false, false,
       "In the last 10 minute(s) the Orvia session ID has expired"},
      {"unreachable", std::nullopt, true, false,
       "Error: There was a problem obtaining session state: The server could not be reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vistest::FakeEnvironment env;
    auto mgr = VISWebServiceManager::create(env.collaborators());
    std::shared_ptr<VISWebService> service;
    ASSERT_TRUE(mgr->startWebService(identity(49152, 65535), &service));
    uint16_t port = service->port();
    env.mainThread->runPending();
    EXPECT_TRUE(service->hasPendingSessionCheck());
    env.sessionValid = c.valid;
    env.mainThread->advance(std::chrono::seconds(599));
    EXPECT_EQ(env.sessionQueries, 0);
    env.mainThread->advance(std::chrono::seconds(1));
    EXPECT_EQ(env.sessionQueries, 1);
    EXPECT_EQ(mgr->webServices().size(), c.serviceStays ? 1u : 0u);
    EXPECT_EQ(vistest::portAcceptsConnections(port), c.serviceStays);
    EXPECT_EQ(service->hasPendingSessionCheck(), c.rearmed);
    if (c.logLine) {
      auto line = env.log->find(c.logLine);
      ASSERT_TRUE(line) << env.log->text();
      EXPECT_EQ(line->identifier, "Web Service (" + std::to_string(port) + ")");
    }
    if (!c.valid.value_or(true)) {
      EXPECT_TRUE(env.log->find("Session no longer valid for ID "));
    }
    mgr->stopWebService(service->identifier());
    EXPECT_FALSE(service->hasPendingSessionCheck());
  }
}

// A server that takes its time to answer AM_PRXY must not hold the main loop: the query runs
// off the main thread and its answer is acted on there.
TEST_F(WebServiceTest, TheSessionCheckWaitsForTheServerOffTheMainThread) {
  vistest::FakeEnvironment env;
  auto collaborators = env.collaborators();
  std::mutex mutex;
  std::condition_variable changed;
  bool release = false;
  bool asked = false;
  std::thread::id askedOn;
  env.sessionState = [&](std::shared_ptr<VISWebServiceIdentifier>, bool* valid, VISError*) {
    std::unique_lock lock(mutex);
    asked = true;
    askedOn = std::this_thread::get_id();
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(20), [&] { return release; });
    *valid = false;
    return true;
  };
  collaborators.sessionCheckQueue = std::make_shared<VISSerialQueue>("Session check");
  auto mgr = VISWebServiceManager::create(collaborators);
  std::shared_ptr<VISWebService> service;
  ASSERT_TRUE(mgr->startWebService(identity(49152, 65535), &service));
  env.mainThread->runPending();
  env.mainThread->advance(VISWebService::kSessionCheckInterval);
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return asked; }));
    EXPECT_NE(askedOn, std::this_thread::get_id());
  }
  // The main loop runs on while the server has not answered.
  bool ran = false;
  env.mainThread->post([&] { ran = true; });
  env.mainThread->runPending();
  EXPECT_TRUE(ran);
  EXPECT_EQ(mgr->webServices().size(), 1u);
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  EXPECT_TRUE(env.mainThread->runUntil([&] { return mgr->webServices().empty(); },
                                       std::chrono::seconds(10)));
  EXPECT_TRUE(env.log->find("Session no longer valid for ID "));
}

TEST_F(WebServiceTest, RequestAuthorisationComparesTheSessionExactlyThenTheDomain) {
  std::shared_ptr<VISWebService> service;
  ASSERT_TRUE(manager->startWebService(identity(49152, 65535), &service));
  struct Case {
    std::string session;
    VISNumber domain;
    const char* error;
  };
  const Case cases[] = {
      {kSession, 7, nullptr},
      {"s3cretSessionValue", 7, "The request's sessionId is invalid"},
      {"", 7, "The request's sessionId is invalid"},
      {kSession, 8, "The request's domainId is invalid"},
      {kSession, 7.0, nullptr},
      {kSession, 7.5, "The request's domainId is invalid"},
      {kSession, 1e300, "The request's domainId is invalid"},
      {"other", 8, "The request's sessionId is invalid"},
  };
  for (const Case& c : cases) {
    VISError error;
    EXPECT_EQ(service->validateSignaturePayload(c.session, c.domain, &error), c.error == nullptr);
    if (c.error) {
      EXPECT_EQ(error.code, 1006);
      EXPECT_EQ(error.description, c.error);
    }
  }
}

TEST_F(WebServiceTest, AnHttpsServerNeedsCertificatesBeforeAPortOpens) {
  struct Case {
    const char* name;
    const char* url;
    bool haveManager;
    bool downloadWorks;
    bool installWorks;
    long errorCode;  // 0: opens
    bool notified;
  };
  const Case cases[] = {
      {"http needs nothing", "http://orvia.test/x", false, false, false, 0, false},
      {"https without certificates", "HTTPS://orvia.test/x", false, false, false, 1012, false},
      {"download fails", "https://orvia.test/x", true, false, false, 1005, true},
      {"install fails", "https://orvia.test/x", true, true, false, 1012, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vistest::FakeEnvironment env;
    auto collaborators = env.collaborators();
    int downloads = 0;
    if (c.haveManager) {
      collaborators.cryptography = [&](std::shared_ptr<VISWebServiceIdentifier>) {
        struct Crypto : vistest::FixedCryptographyManager {
          Crypto(const Case& c, int& downloads)
              : FixedCryptographyManager(std::nullopt), c_(c), downloads_(downloads) {}
          bool downloadCertificates(VISError* error) override {
            ++downloads_;
            if (!c_.downloadWorks) {
              VISPointerHelpers::set(error, VISError::make(VISError::kAgentDomain, 1005, "gone"));
            }
            return c_.downloadWorks;
          }
          bool installCertificates() override { return c_.installWorks; }
          const Case& c_;
          int& downloads_;
        };
        return std::make_shared<Crypto>(c, downloads);
      };
    }
    auto mgr = VISWebServiceManager::create(collaborators);
    std::shared_ptr<VISWebService> service;
    VISError error;
    bool opened = mgr->startWebService(
        std::make_shared<FakeIdentity>(c.url, 3, 7, kSession, 49152, 65535), &service, &error);
    EXPECT_EQ(opened, c.errorCode == 0);
    EXPECT_EQ(error.code, c.errorCode);
    if (c.errorCode) {
      EXPECT_TRUE(env.servers->attempts().empty());
    }
    EXPECT_EQ(env.notificationsSeen().size(), c.notified ? 1u : 0u);
    if (c.notified) {
      EXPECT_EQ(env.notificationsSeen()[0].text, "<cryptographyResourcesMissing>");
    }
    if (std::string(c.url).rfind("http:", 0) == 0) {
      EXPECT_TRUE(env.log->contains("Orvia is using HTTP and does not require cryptography"));
      EXPECT_EQ(downloads, 0);
    }
    if (opened) mgr->stopWebService(service->identifier());
  }
}

TEST_F(WebServiceTest, LogLinesNameTheSessionOnlyMasked) {
  std::shared_ptr<VISWebService> service;
  ASSERT_TRUE(manager->startWebService(identity(49152, 65535), &service));
  manager->stopWebService(service->identifier());
  std::string all = environment.log->text();
  EXPECT_NE(all.find("STARTING WEB SERVER FOR session ID "), std::string::npos);
  EXPECT_EQ(all.find(kSession), std::string::npos) << all;
}

}  // namespace
