#include <gtest/gtest.h>

#include "SecurityTestSupport.h"
#include "foundation/VISFileIOWrapper.h"
#include "security/VISMozillaCertificateInstaller.h"
#include "security/VISSecuritySystemWrapper.h"

using namespace vistest;

namespace {

// The real system wrapper, with every certutil call it makes written down.
class RecordingSystem : public VISSystemWrapper {
 public:
  int32_t executeCommandAndWait(const std::string& program,
                                const std::vector<std::string>& arguments,
                                std::string* standardOutput, std::string* standardError) override {
    std::lock_guard<std::mutex> guard(mutex_);
    calls.push_back(arguments);
    return VISSystemWrapper::executeCommandAndWait(program, arguments, standardOutput,
                                                   standardError);
  }
  size_t addCalls() const {
    return std::count_if(calls.begin(), calls.end(),
                         [](const auto& arguments) { return arguments.at(0) == "-A"; });
  }
  std::vector<std::vector<std::string>> calls;

 private:
  std::mutex mutex_;
};

class MozillaInstallerTest : public ::testing::Test {
 protected:
  MozillaInstallerTest() : certificates(makeTestCertificates(folder.path())) {}

  fs::path profiles() const { return home.path() / ".mozilla/firefox"; }
  fs::path snapProfiles() const { return home.path() / "snap/firefox/common/.mozilla/firefox"; }

  bool install(const std::string& browser = "Chromium", const std::string& certutil = "certutil") {
    VISMozillaCertificateInstaller installer(
        system, std::make_shared<VISSecuritySystemWrapper>(system), fileIO, log, notifier,
        std::make_shared<DefaultLocalizer>(), std::make_shared<BrowserIdentifier>(browser),
        certutil);
    return installer.install(certificates.caDER);
  }
  std::string agentNickname() const { return "ODA_" + certificates.caThumbprint(); }
  bool holdsAgentCopy(const std::string& database) const {
    for (const std::string& entry : storeEntries(database)) {
      if (entry.rfind(agentNickname() + "|", 0) == 0) return true;
    }
    return false;
  }

  TemporaryHome home;
  vistest::VISTemporaryFolder folder{"vis-certificates"};
  TestCertificates certificates;
  std::shared_ptr<RecordingSystem> system = std::make_shared<RecordingSystem>();
  std::shared_ptr<VISFileIOWrapper> fileIO = std::make_shared<VISFileIOWrapper>();
  std::shared_ptr<vistest::VISRecordingLog> log = std::make_shared<vistest::VISRecordingLog>();
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
};

TEST_F(MozillaInstallerTest, WithoutAProfilesFolderNothingIsRun) {
  EXPECT_TRUE(install("Firefox"));
  EXPECT_TRUE(system->calls.empty());
  EXPECT_TRUE(notifier->shown().empty());
  EXPECT_TRUE(log->has("Not installing certificate for Mozilla Firefox, the path does not exist: " +
                           (home.path() / ".mozilla/firefox/").string() +
                           " - presume Firefox is not installed",
                       1));
}

TEST_F(MozillaInstallerTest, EveryProfileWithADatabaseGetsTheAuthorityOnce) {
  createDatabase("sql:" + (profiles() / "a1.default-release").string());
  createDatabase("dbm:" + (profiles() / "b2.legacy").string());
  fs::create_directories(profiles() / "c3.no-database");
  createDatabase("sql:" + (snapProfiles() / "d4.snap").string());

  EXPECT_TRUE(install());
  EXPECT_EQ(system->addCalls(), 3u);
  EXPECT_TRUE(holdsAgentCopy("sql:" + (profiles() / "a1.default-release").string()));
  EXPECT_TRUE(holdsAgentCopy("dbm:" + (profiles() / "b2.legacy").string()));
  EXPECT_FALSE(fs::exists(profiles() / "b2.legacy/cert9.db"))
      << "the legacy profile must keep its own database";
  EXPECT_TRUE(holdsAgentCopy("sql:" + (snapProfiles() / "d4.snap").string()));
  EXPECT_TRUE(fs::is_empty(profiles() / "c3.no-database"));
  EXPECT_TRUE(notifier->shown().empty()) << "no restart message outside a Firefox session";

  system->calls.clear();
  log->clear();
  EXPECT_TRUE(install());
  EXPECT_EQ(system->addCalls(), 0u);
  EXPECT_EQ(system->calls.size(), 3u) << "one list call a profile";
  EXPECT_TRUE(
      log->has("The root authority certificate was already installed by a previous Orvia "
               "Desktop Agent session (matched certificate identifier) - ",
               3));
}

TEST_F(MozillaInstallerTest, AProfileHoldingTheUsersOwnCopyIsSkippedByThumbprint) {
  std::string database = "sql:" + (profiles() / "u1.default").string();
  createDatabase(database);
  // A user's import names the certificate after its common name.
  run("certutil", {"-A", "-d", database, "-n", "Test Orvia CA", "-t", "C,,", "-i",
                   certificates.caDER.string()});
  EXPECT_TRUE(install());
  EXPECT_EQ(system->addCalls(), 0u);
  EXPECT_EQ(storeEntries(database), std::vector<std::string>{"Test Orvia CA|C,,"});
  EXPECT_TRUE(
      log->has("The root authority certificate was already installed manually by the user "
               "(matched thumbprint) - ",
               3));
}

TEST_F(MozillaInstallerTest, AFirefoxSessionIsToldToRestartOncePerInstalledProfile) {
  createDatabase("sql:" + (profiles() / "a1.default").string());
  createDatabase("sql:" + (profiles() / "a2.work").string());
  EXPECT_TRUE(install("FireFox"));
  std::vector<Shown> shown = notifier->shown();
  ASSERT_EQ(shown.size(), 2u);
  for (const Shown& notification : shown) {
    EXPECT_EQ(notification.type, VISNotificationTypeInformation);
    EXPECT_EQ(notification.text,
              VISOrviaLocalization::defaultPhrases().at("ODA_SECURITY_FIREFOX_INSTALLED"));
  }
  EXPECT_TRUE(
      log->has("Show balloon message informing user to restart Firefox and try logging in "
               "again.",
               2));
}

TEST_F(MozillaInstallerTest, WithoutCertutilEveryProfileReportsTheFailure) {
  createDatabase("sql:" + (profiles() / "a1.default").string());
  createDatabase("sql:" + (profiles() / "a2.work").string());
  EXPECT_TRUE(install("firefox", "/nonexistent/certutil"));
  std::vector<Shown> shown = notifier->shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].type, VISNotificationTypeError);
  EXPECT_TRUE(log->find("Failed to launch certutil with error: "));
  EXPECT_TRUE(log->find("Please install the certificate manually into Firefox from: " +
                        certificates.caDER.string()));
}

TEST_F(MozillaInstallerTest, AnUnreadableCertificateFileFails) {
  createDatabase("sql:" + (profiles() / "a1.default").string());
  VISMozillaCertificateInstaller installer(
      system, std::make_shared<VISSecuritySystemWrapper>(system), fileIO, log, notifier,
      std::make_shared<DefaultLocalizer>(), std::make_shared<BrowserIdentifier>("firefox"));
  EXPECT_FALSE(installer.install(certificates.caPEM));
  EXPECT_TRUE(log->has("Cannot obtain certificate reference", 2));
  EXPECT_TRUE(system->calls.empty());
}

}  // namespace
