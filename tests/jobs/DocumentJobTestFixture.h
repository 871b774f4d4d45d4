#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "JobFakes.h"
#include "app/VISLocalizationManager.h"
#include "foundation/VISUserPrivacyChecks.h"
#include "jobs/VISDocumentJob.h"
#include "jobs/VISDocumentManager.h"
#include "jobs/VISDocumentManagerItem.h"
#include "jobs/VISDocumentOpenDocumentLibraryPayload.h"
#include "jobs/VISJobManager.h"
#include "jobs/VISJobsRegistration.h"
#include "support/VISScopedEnvironment.h"
#include "support/VISTestFiles.h"

class FixedPrivacy : public VISUserPrivacyChecks {
 public:
  explicit FixedPrivacy(bool granted) : granted_(granted) {}
  bool checkPermission() override { return granted_; }
  std::atomic<bool> granted_;
};

using vistest::readFile;
using vistest::writeFile;

// One run of the agent: a job manager with its document manager on a main thread the test
// drives, over the fake server, with the real file wrapper on a temporary home.
class DocumentJobTest : public ::testing::Test {
 public:
  static constexpr long kEditorPid = 4242;

  void SetUp() override {
    VISJobsRegistration::registerClasses();
    VISAutomationManagerLoginCommandInfo::registerClasses();
    application = std::make_shared<VISApplicationWrapper>(home.path() / "Agent.app");
    localizer =
        std::make_shared<VISLocalizationManager>(log, nullptr, application, [] { return false; });
    identity = makeIdentity(kServerURL, 11, 3, "SESSION-A");
    startAgent();
  }

  void TearDown() override {
    // A job still waiting (a failed expectation) is let go so the queue can end.
    system->setWindows({});
    for (int i = 0; i < 200 && jobManager->activeBackgroundJobCount() > 0; ++i) {
      mainThread->advance(std::chrono::seconds(1));
      jobManager->waitForNoActiveJobs(std::chrono::milliseconds(5));
    }
  }

  // A new document manager and job manager, as after a restart of the agent.
  void startAgent() {
    mainThread = std::make_shared<ManualMainThread>();
    documentManager = std::make_shared<VISDocumentManager>(system, log, mainThread,
                                                           [this] { return mainThread->now(); });
    auto server = this->server;
    jobManager = std::make_shared<VISJobManager>(
        VISJobContext{.documentManager = documentManager,
                      .configurationManager = configuration,
                      .fileIO = fileIO,
                      .system = system,
                      .communications =
                          [server](std::shared_ptr<VISWebServiceIdentifier> identity,
                                   std::shared_ptr<VISHTTPOrviaServers>) {
                            return std::make_shared<FakeCommunications>(identity, server);
                          },
                      .application = application,
                      .logger = log,
                      .notifier = notifier,
                      .localizer = localizer,
                      .userPrivacy = privacy,
                      .uploadRetryDelay = std::chrono::milliseconds(0)});
  }

  std::shared_ptr<VISDocumentOpenDocumentLibraryPayload> payload(long access = 2, long id = 7) {
    auto p = std::make_shared<VISDocumentOpenDocumentLibraryPayload>();
    p->setType("OPENDOCUMENT");
    p->setSessionId("SESSION-A");
    p->setDomainId(VISNumber(3));
    p->setSource("DOCLIB");
    p->setDocumentAccessType(access);
    p->setDocumentId(VISNumber(static_cast<int64_t>(id)));
    return p;
  }

  std::shared_ptr<VISBackgroundJobs> start(std::shared_ptr<VISDocumentOpenBasePayload> p) {
    std::shared_ptr<VISBackgroundJobs> job;
    VISError error;
    EXPECT_TRUE(jobManager->createJob(&job, p, identity, &error)) << error.description;
    jobManager->startBackgroundJob(job);
    return job;
  }

  // Waits until the opener has been asked for the n-th document; its local path.
  std::string waitForOpened(std::size_t count = 1) {
    EXPECT_TRUE(waitFor([&] { return system->openedURLs().size() >= count; }))
        << "the document was never handed to an application";
    auto opened = system->openedURLs();
    return opened.size() >= count ? opened[count - 1] : std::string();
  }

  // The application's window for the opened file, seen at the next tick.
  void showWindow(const std::string& localPath) {
    system->setWindows(
        {FakeSystem::window(VISPath(localPath).filename().string() + " - Editor", kEditorPid)});
    mainThread->advance(std::chrono::seconds(1));
  }
  void closeWindows() {
    system->setWindows({});
    mainThread->advance(std::chrono::seconds(1));
  }

  bool waitForJobsToEnd() { return jobManager->waitForNoActiveJobs(std::chrono::seconds(20)); }

  VISPath jobsFolder() const { return *application->jobsPath(); }
  VISPath unsavedFolder() const {
    return *application->applicationSupportPath() / VISDocumentJob::kUnsavedDocumentsFolder;
  }
  std::shared_ptr<VISOrviaLocalization> phrases() { return localizer->getLocalization(identity); }

  // Notifications of type warning or error, as "type:text".
  std::vector<std::string> problems() const {
    std::vector<std::string> result;
    for (const auto& shown : notifier->shown()) {
      if (shown.type >= 1) result.push_back(std::to_string(shown.type) + ":" + shown.text);
    }
    return result;
  }

  static constexpr const char* kServerURL = "http://127.0.0.1:9/orvia";

  TemporaryFolder home;
  // The agent's folders lie in the test's home while it runs; the caller's come back after.
  vistest::VISScopedEnvironment homeVariable{"HOME", home.path().string()};
  vistest::VISScopedEnvironment dataHome{"XDG_DATA_HOME", (home.path() / "data").string()};
  vistest::VISScopedEnvironment configHome{"XDG_CONFIG_HOME", (home.path() / "config").string()};
  std::shared_ptr<VISApplicationWrapper> application;
  std::shared_ptr<FaultyFileIO> fileIO = std::make_shared<FaultyFileIO>();
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  std::shared_ptr<CapturingLog> log = std::make_shared<CapturingLog>();
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  std::shared_ptr<FakeConfigurationManager> configuration =
      std::make_shared<FakeConfigurationManager>();
  std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
  std::shared_ptr<FixedPrivacy> privacy = std::make_shared<FixedPrivacy>(true);
  std::shared_ptr<VISLocalizationManager> localizer;
  std::shared_ptr<VISAutomationManagerLoginCommandInfo> identity;
  std::shared_ptr<ManualMainThread> mainThread;
  std::shared_ptr<VISDocumentManager> documentManager;
  std::shared_ptr<VISJobManager> jobManager;
};
