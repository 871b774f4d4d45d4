/*
 * Runs the update manager through whole updates against a fake server, system, application and
 * notifier, with real files in a temporary folder. A test sets the running version, the version on
 * offer and the failures it wants, then calls update and reads what the fakes recorded: states
 * sent to the server, resources asked for, tools run, programs started, log lines and notices. The
 * manager reaches the package tool through the system fake, which passes each call to the
 * fixture's imitation of it. The fakes are shared objects read at the time of the call, so they
 * can be changed after the manager is built.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/VISFileIOWrapper.h"
#include "foundation/VISOrviaLocalization.h"
#include "server/VISConfigurationManagers.h"
#include "server/VISOrviaCompatibleVersion.h"
#include "server/VISOrviaConfiguration.h"
#include "support/VISFakeIdentifier.h"
#include "support/VISNullCommunications.h"
#include "support/VISRecordingLog.h"
#include "support/VISTemporaryFolder.h"
#include "update/UpdateTestSupport.h"
#include "update/VISUpdateAttempt.h"
#include "update/VISUpdateManager.h"

namespace fs = std::filesystem;
using vistest::FakeSystem;

namespace {

// The Installer must get this URI whole, while the log must not show the value of sessionId; the
// test of a full update checks both.
constexpr const char* kRestartURI =
    "varnorvia://Command/AM/Login?url=http%3A%2F%2Fserver%2Forvia&sessionId=c2VjcmV0&userId=1";

// The option is a plain field, read on each call, so a test can switch it on after the fixture has
// created the identity.
class Identity : public vistest::VISFakeIdentifier {
 public:
  Identity() : VISFakeIdentifier("http://server/orvia", 1, 2, "secret") {}
  bool skipUpdateCheck() const override { return skip; }
  std::string originalVarnOrviaRestartURL() const override { return kRestartURI; }
  bool skip = false;
};

// The server side: the special states it was sent and the package it serves.
class FakeServer : public vistest::VISNullCommunications {
 public:
  std::vector<long> states;
  bool acceptsStates = true;
  std::vector<std::string> resources;
  bool servesPackage = true;

  // The code is recorded before the answer is chosen, so a refused state still appears in the
  // list. When states are accepted, the || stops there and the error stays untouched.
  bool notifyOrviaDesktopAgentPortFailure(long code, VISError* error) override {
    states.push_back(code);
    return acceptsStates || !VISErrors::setError(error, 500, "HTTP 500 - Internal Server Error");
  }
  // Runs while the package downloads (a login that arrives meanwhile).
  std::function<void()> duringDownload;

  bool getResource(const std::string& resource, const VISPath& directory,
                   const std::shared_ptr<VISFileIOWrappers>&, VISPath* target,
                   VISError* error) override {
    // Recorded before the package can be refused, so the list counts attempts and not successful
    // downloads.
    resources.push_back(resource);
    // The callback is emptied before it runs, so a download begun from inside it would not call it
    // a second time.
    if (auto during = std::exchange(duringDownload, nullptr)) during();
    if (!servesPackage) return VISErrors::fail(error, 404, "HTTP 404 - Not Found");
    // The file name is fixed, whatever resource was asked for, so a test that offers a version
    // other than 1.0.1 still gets this name.
    VISPath file = directory / "Orvia Desktop Agent 1.0.1.dmg";
    vistest::writeFile(file, "package");
    if (target) *target = file;
    return true;
  }
};

class Configurations : public VISConfigurationManagers {
 public:
  std::shared_ptr<VISOrviaConfiguration> configuration = std::make_shared<VISOrviaConfiguration>();
  // Hands out the one shared configuration, so an offer made later in a test is seen by the next
  // update without rebuilding anything.
  bool getConfiguration(const std::shared_ptr<VISOrviaCommunications>&,
                        std::shared_ptr<VISOrviaConfigurations>* into, VISError*) override {
    if (into) *into = configuration;
    return true;
  }
  bool updateConfiguration(const std::shared_ptr<VISOrviaCommunications>&, VISError*) override {
    return true;
  }
  std::shared_ptr<VISGlobalConfiguration> globalConfiguration() const override { return nullptr; }
  // Replaces the whole offer. Without a version or a major number the installer is left without
  // that value, which is how the cases for missing data are made.
  void offer(const std::optional<std::string>& version, std::optional<long> major) {
    auto installer = std::make_shared<VISOrviaCompatibleVersion>();
    installer->setInstallerVersion(version);
    if (major) installer->setMajorVersion(VISNumber(static_cast<int64_t>(*major)));
    installer->setOperationSystem("MAC");
    // The Windows installer stands first and has a version and a major number of its own, so
    // choosing by position instead of by operating system would fail the tests.
    auto windows = std::make_shared<VISOrviaCompatibleVersion>("9.9.9", 9, "WIN");
    configuration->setInstallers(
        std::vector<std::shared_ptr<VISOrviaCompatibleVersion>>{windows, installer});
  }
};

class UpdateManagerTest : public ::testing::Test {
 public:
  void SetUp() override {
    system->home = temp.path() / "home";
    // The bundle has to lie in the Applications folder of the fake home, or the manager would
    // refuse to update at all.
    application->bundle = system->home / "Applications" / "Orvia Desktop Agent.app";
    application->downloads = temp.path() / "Downloads";
    application->support = temp.path() / "support";
    // The record of an update attempt is written to this folder, so it exists before a test or the
    // manager uses it.
    fs::create_directories(*application->support);
    application->version = "1.0.0";
    application->installersPath = "Resources/ODAInstallers";
    fs::create_directories(application->bundle);
    fs::create_directories(*application->downloads);
    configurations->offer("1.0.1", 1);
    // The lambda reads the fixture's switches when the tool is called, so a test may set them
    // after SetUp.
    system->tool = [this](const FakeSystem::Call& call, std::string* output, std::string* err) {
      return packageTool(call, output, err);
    };
  }

  // What the bundle's package tool does, with answers the test can change.
  int32_t packageTool(const FakeSystem::Call& call, std::string* output, std::string* err) {
    // Imitates three commands by their first argument. The exit codes are 0 for success, 1 for a
    // bad signature, 3 for a package that fails its check and 2 for a command it doesn't know.
    const auto& args = call.arguments;
    if (args.at(0) == "attach") {
      // Returns before the mount folder is made, as a package that fails its check is not
      // unpacked.
      if (packageRefused) {
        *err = "orvia-package: the package fails its check: not listed in the signed manifest";
        return 3;
      }
      // The arguments are attach, --key, the key, -mountrandom, the target folder and the package,
      // so index 4 is the folder. The name is fixed here so that tests can look for it.
      fs::path mount = fs::path(args.at(4)) / "package-abc123";
      vistest::writeFile(mount / "Orvia Desktop Agent.app/Contents/version.txt", "1.0.1");
      if (packageHoldsInstaller) {
        vistest::writeFile(mount / "Installer.app/Contents/MacOS/Installer", "installer");
      }
      *output = attachOutput.value_or("mounted\t" + mount.string() + "\n");
      return 0;
    }
    // Really removes the folder, so a test can tell from the disk whether the package was
    // unmounted.
    if (args.at(0) == "detach") {
      fs::remove_all(args.at(1));
      return 0;
    }
    if (args.at(0) == "verify") {
      // The last argument is the path of the application to verify, and its name decides which of
      // the two switches applies.
      bool updater = args.back().find("Installer.app") != std::string::npos;
      if ((updater && updaterSignatureBad) || (!updater && agentSignatureBad)) {
        *err = "the signature does not match the update key";
        return 1;
      }
      *output = args.back() + ": valid on disk\n";
      return 0;
    }
    return 2;
  }

  std::shared_ptr<VISOrviaLocalization> phrases() {
    return std::make_shared<VISOrviaLocalization>(nullptr, application);
  }
  std::string lastNotification() const {
    return notifier->shown.empty() ? "" : notifier->shown.back().text;
  }
  // Compares where each message first occurs, and the messages must match exactly. If either is
  // absent the answer is false: a missing second line leaves b at -1, which is not above a.
  bool lineBefore(const std::string& first, const std::string& second) const {
    auto lines = log->lines();
    long a = -1, b = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (a < 0 && lines[i].message == first) a = static_cast<long>(i);
      if (b < 0 && lines[i].message == second) b = static_cast<long>(i);
    }
    return a >= 0 && b > a;
  }

  vistest::VISTemporaryFolder temp{"vis-update"};
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  std::shared_ptr<vistest::FakeApplication> application =
      std::make_shared<vistest::FakeApplication>();
  std::shared_ptr<Configurations> configurations = std::make_shared<Configurations>();
  std::shared_ptr<vistest::VISRecordingLog> log = std::make_shared<vistest::VISRecordingLog>();
  std::shared_ptr<vistest::RecordingNotifier> notifier =
      std::make_shared<vistest::RecordingNotifier>();
  std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
  std::shared_ptr<Identity> identity = std::make_shared<Identity>();
  // Built after the fakes above, whose pointers it takes, so it must stay below them. The last
  // lambda gives the same fake server for any identity and looks it up on each call.
  std::shared_ptr<VISUpdateManager> manager = std::make_shared<VISUpdateManager>(VISUpdateContext{
      .application = application,
      .configurationManager = configurations,
      .fileIO = std::make_shared<VISFileIOWrapper>(),
      .log = log,
      .notifier = notifier,
      .system = system,
      .communications = [this](std::shared_ptr<VISWebServiceIdentifier>,
                               std::shared_ptr<VISHTTPOrviaServers>) { return server; }});

  // With no value the tool prints its usual line with the mount point. A value replaces just that
  // output; the folder is still written and the exit code stays 0.
  std::optional<std::string> attachOutput;
  bool packageHoldsInstaller = true;
  bool agentSignatureBad = false;
  bool packageRefused = false;
  bool updaterSignatureBad = false;
};

TEST_F(UpdateManagerTest, UpdateDownloadsVerifiesStartsTheInstallerAndQuits) {
  ASSERT_TRUE(manager->update(identity, phrases()));

  EXPECT_EQ(server->states, std::vector<long>{-3});
  // The name of the package is made from the application's name and the offered version, with each
  // blank written as %20, below the configured installers path.
  EXPECT_EQ(server->resources, std::vector<std::string>{
                                   "Resources/ODAInstallers/Orvia%20Desktop%20Agent%201.0.1.dmg"});
  fs::path folder = *application->downloads / system->UUID();
  // Both applications were copied out of the mounted package into the folder above it, so they
  // outlive the unmounting checked next.
  EXPECT_TRUE(fs::exists(folder / "Orvia Desktop Agent.app/Contents/version.txt"));
  EXPECT_TRUE(fs::exists(folder / "Installer.app/Contents/MacOS/Installer"));
  EXPECT_FALSE(fs::exists(folder / "package-abc123")) << "the package was not unmounted";

  // The tools come from the running agent's bundle, with its update key.
  const std::string tool = (application->bundle / "Contents/MacOS/orvia-package").string();
  const std::string key = (application->bundle / "Contents/Resources/update-key.pem").string();
  // The four calls are attach, detach and one verify for each application. The signatures are
  // therefore checked on the copies that will be used, after the package is gone.
  ASSERT_EQ(system->waited.size(), 4u);
  for (const auto& call : system->waited) EXPECT_EQ(call.program, tool);
  EXPECT_EQ(system->waited[0].arguments,
            (std::vector<std::string>{"attach", "--key", key, "-mountrandom", folder.string(),
                                      (folder / "Orvia Desktop Agent 1.0.1.dmg").string()}));
  EXPECT_EQ(system->waited[2].arguments,
            (std::vector<std::string>{"verify", "--key", key,
                                      (folder / "Orvia Desktop Agent.app").string()}));
  EXPECT_EQ(
      system->waited[3].arguments,
      (std::vector<std::string>{"verify", "--key", key, (folder / "Installer.app").string()}));

  ASSERT_EQ(system->started.size(), 1u);
  EXPECT_EQ(system->started[0].program,
            (folder / "Installer.app/Contents/MacOS/Installer").string());
  // The Installer gets ready-made texts for its own display: the old version to remove, the new
  // one to install and the message for a failure.
  EXPECT_EQ(system->started[0].arguments,
            (std::vector<std::string>{
                kRestartURI, "Orvia Desktop Agent", "Removing 1.0.0", "Installing 1.0.1",
                "The update process has failed - see the UpdaterLog.txt for details.\r\n\r\n"
                "Please contact your system administrator"}));
  EXPECT_EQ(system->quits, 1);

  EXPECT_TRUE(log->has("SOFTWARE UPDATER", 0));
  EXPECT_TRUE(
      log->has("An update is required (current version: 1.0.0 != installer version: 1.0.1)", 1));
  // The server must be in maintenance mode before the download begins, since a refusal of that
  // state has to stop the update.
  EXPECT_TRUE(lineBefore("Notifying Orvia of special state: -3 (Maintenance Mode)",
                         "Downloading files required for the update..."));
  EXPECT_TRUE(log->has("Mounted .dmg successfully at " + (folder / "package-abc123").string(), 1));
  EXPECT_TRUE(log->has("Copied Orvia Desktop Agent.app successfully", 2));
  EXPECT_TRUE(log->has("Copied Installer.app successfully", 2));
  EXPECT_TRUE(log->has("The main application's digital signature is good", 1));
  EXPECT_TRUE(log->has("The updater's digital signature is good", 1));
  EXPECT_TRUE(log->has("Updater has started successfully", 1));
  EXPECT_TRUE(log->has("Orvia Desktop Agent will now quit to allow the update to proceed.", 1));
  // The logged restart URI keeps the session id hidden.
  auto starting = log->find("Starting updater: ");
  // An ASSERT, because the next line reads through the result, which is empty when no such line
  // was logged.
  ASSERT_TRUE(starting);
  EXPECT_EQ(starting->message.find("c2VjcmV0"), std::string::npos) << starting->message;
  ASSERT_FALSE(notifier->shown.empty());
  EXPECT_EQ(notifier->shown.front().text, "Installing update");
  EXPECT_EQ(notifier->shown.front().type, VISNotificationTypeInformation);
}

// The line is compared in full, so it also fixes the wording. Whether an update was attempted
// can't be seen from the return value and has its own field.
struct VersionCase {
  std::string name;
  std::string agentVersion;
  std::optional<std::string> serverVersion;
  bool attempted;
  std::string line;
};
void PrintTo(const VersionCase& rule, std::ostream* out) {
  *out << rule.name;
}

class UpdateVersionRulesTest : public UpdateManagerTest,
                               public ::testing::WithParamInterface<VersionCase> {};

TEST_P(UpdateVersionRulesTest, DecidesWhetherToUpdate) {
  const VersionCase& rule = GetParam();
  application->version = rule.agentVersion;
  configurations->offer(rule.serverVersion, 1);
  server->servesPackage = false;  // an attempt stops at the download
  // False in both kinds of case: either no update is needed or the download fails. The requests
  // and states recorded by the server tell them apart.
  EXPECT_FALSE(manager->update(identity, phrases()));
  EXPECT_TRUE(log->has(rule.line, 1)) << log->messages();
  EXPECT_EQ(!server->resources.empty(), rule.attempted);
  EXPECT_EQ(server->states.empty(), !rule.attempted);
}

// The update manager's lines for a malformed and for a newer or older offer.
std::string notWellFormed(const std::string& version) {
  // For an offer without a version the text "(null)" is passed in, as that is what the manager
  // logs in its place.
  return "The installer version is not well-formed: " + version +
         ". Must be in the form x.x.x where x is a non-negative integer.";
}
std::string required(const std::string& current, const std::string& offered) {
  return "An update is required (current version: " + current +
         " != installer version: " + offered + ")";
}

// A version needs three parts divided by dots, none of them empty: "2..4" and "a/../b" both split
// into three parts with an empty middle one. A well-formed version is then compared for being
// different, not for being newer, so 2.3.9 replaces 2.4.1. The case with "2.4.x" shows that a part
// need not be a number.
const VersionCase kVersionCases[] = {
    {"Equal", "2.4.1", "2.4.1", false, "An update is not required (v2.4.1 is up-to-date)"},
    {"Higher", "2.4.1", "2.5.0", true, required("2.4.1", "2.5.0")},
    {"Lower", "2.4.1", "2.3.9", true, required("2.4.1", "2.3.9")},
    {"TwoParts", "2.4.1", "2.4", false, notWellFormed("2.4")},
    {"FourParts", "2.4.1", "2.4.1.0", false, notWellFormed("2.4.1.0")},
    {"OnlyPartsCount", "2.4.1", "2.4.x", true, required("2.4.1", "2.4.x")},
    {"APathIsNoVersion", "2.4.1", "a/../b", false, notWellFormed("a/../b")},
    {"AnEmptyPartIsNoVersion", "2.4.1", "2..4", false, notWellFormed("2..4")},
    {"ABlankIsNoVersion", "2.4.1", "2.4.1 ", false, notWellFormed("2.4.1 ")},
    {"NoInstallerVersion", "2.4.1", std::nullopt, false, notWellFormed("(null)")},
};

INSTANTIATE_TEST_SUITE_P(Cases, UpdateVersionRulesTest, ::testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(UpdateManagerTest, AgentOutsideTheApplicationsFolderNeverUpdates) {
  // Any place outside the home's Applications folder will do. The manager names the path it
  // expected and stops before the server hears of an update.
  application->bundle = temp.path() / "build/bundle/Orvia Desktop Agent.app";
  EXPECT_FALSE(manager->update(identity, phrases()));
  EXPECT_TRUE(
      log->has("The application is not updatable - it is not running from the "
               "~/Applications folder: " +
                   (system->home / "Applications/Orvia Desktop Agent.app").string(),
               1));
  EXPECT_TRUE(server->states.empty());
}

TEST_F(UpdateManagerTest, SkipUpdateCheckSkipsTheCheck) {
  identity->skip = true;
  EXPECT_FALSE(manager->update(identity, phrases()));
  EXPECT_TRUE(log->has(
      "The application will not perform an update check - the 'Skip update' option is set.", 1));
  // The option is looked at before the versions are compared, so the line that begins the check
  // must be absent.
  EXPECT_FALSE(log->contains("Checking if an update is required"));
}

// The phrase is what the user reads, the log line what an administrator needs; several failures
// share a phrase, so the line is what tells them apart.
struct FailureCase {
  std::string name;
  std::function<void(UpdateManagerTest&)> arrange;
  std::string problem;  // the phrase in the failure notification
  std::string line;     // the start of a log line that names the failure
};
void PrintTo(const FailureCase& rule, std::ostream* out) {
  *out << rule.name;
}

class UpdateFailuresTest : public UpdateManagerTest,
                           public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateFailuresTest, StopsWithTheProblemAndStartsNoInstaller) {
  // The arrangement runs after SetUp, so it can undo a single thing the fixture prepared and leave
  // the rest of the update working.
  GetParam().arrange(*this);
  EXPECT_FALSE(manager->update(identity, phrases()));
  EXPECT_TRUE(system->started.empty());
  EXPECT_EQ(system->quits, 0);
  EXPECT_TRUE(log->has("The update has been aborted", 1));
  EXPECT_TRUE(log->find(GetParam().line)) << log->messages();
  // Stops the test here if nothing was shown, as back() on an empty list is undefined.
  ASSERT_FALSE(notifier->shown.empty());
  // The last notice is checked, not the first, because a notice of a starting update may come
  // before the failure.
  EXPECT_EQ(notifier->shown.back().type, VISNotificationTypeError);
  EXPECT_EQ(lastNotification(), "The update process has failed - " + GetParam().problem +
                                    "\r\n\r\nPlease contact your system administrator");
}

// A tool that exits with 3 on attach, or with 1 on verify, counts as a problem with the signature.
// A tool that can't be started, or output without a mount point, counts as a problem with writing
// to disk. The tool's text is logged between carriage returns, which are therefore part of the
// expected lines.
const FailureCase kFailureCases[] = {
    {"MaintenanceModeRefused", [](UpdateManagerTest& t) { t.server->acceptsStates = false; },
     "could not communicate with the Orvia server",
     "Orvia could not enter maintenance mode: HTTP 500 - Internal Server Error"},
    {"NoDownloadsFolder", [](UpdateManagerTest& t) { t.application->downloads.reset(); },
     "the update package could not be written to disk",
     "The temporary folder could not be created: the application has no downloads folder"},
    {"DownloadFails", [](UpdateManagerTest& t) { t.server->servesPackage = false; },
     "unable to download a file", "The disk image could not be retrieved from the server."},
    {"MountOutputWithoutMountPoint",
     [](UpdateManagerTest& t) { t.attachOutput = "nothing useful\n"; },
     "the update package could not be written to disk",
     "Unexpected output from orvia-package, could not get volume name:\rnothing useful\n\r"},
    {"PackageWithoutInstaller", [](UpdateManagerTest& t) { t.packageHoldsInstaller = false; },
     "the update package could not be written to disk", "Unable to copy from "},
    {"PackageFailsItsCheckBeforeItIsUnpacked",
     [](UpdateManagerTest& t) { t.packageRefused = true; },
     "there was a problem with the digital signature",
     "Failed to mount .dmg, exit code: 3:\rorvia-package: the package fails its check: not "
     "listed in the signed manifest\r"},
    {"AgentSignatureBad", [](UpdateManagerTest& t) { t.agentSignatureBad = true; },
     "there was a problem with the digital signature",
     "Failed to check digital signature for application, exit code: 1:\rthe signature does not "
     "match the update key\r"},
    {"UpdaterSignatureBad", [](UpdateManagerTest& t) { t.updaterSignatureBad = true; },
     "there was a problem with the digital signature",
     "Failed to check digital signature for updater, exit code: 1:\rthe signature does not "
     "match the update key\r"},
    {"PackageToolMissing", [](UpdateManagerTest& t) { t.system->tool = nullptr; },
     "the update package could not be written to disk",
     "Failed to mount .dmg, could not launch process: "},
    {"InstallerDoesNotStart",
     [](UpdateManagerTest& t) { t.system->startFailure = "Unable to launch: no such file"; },
     "the updater program could not be started",
     "Failed to start updater. Unable to launch: no such file"},
};

INSTANTIATE_TEST_SUITE_P(Cases, UpdateFailuresTest, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return info.param.name; });

TEST_F(UpdateManagerTest, ALoginDuringAnUpdateIsLoggedAndDroppedWithoutAFailureNotice) {
  bool secondStarted = false;
  // The second login runs inside the first one's download, on the same thread, so the manager must
  // notice the running update without waiting for it.
  server->duringDownload = [&] { secondStarted = manager->update(identity, phrases()); };
  ASSERT_TRUE(manager->update(identity, phrases()));
  // True here does not mean that a second update ran; it tells the caller not to go on with the
  // login.
  EXPECT_TRUE(secondStarted) << "the second login must end without a web service";
  EXPECT_TRUE(log->has("A login arrived while an update is under way: the login is dropped.", 1));
  // One state, one download and one started Installer show that the second call ended before it
  // touched the server.
  EXPECT_EQ(server->states, std::vector<long>{-3});
  EXPECT_EQ(server->resources.size(), 1u);
  EXPECT_EQ(system->started.size(), 1u);
  for (const auto& notice : notifier->shown) EXPECT_NE(notice.type, VISNotificationTypeError);

  // Once the Installer runs the agent is quitting: later logins are dropped as well.
  EXPECT_TRUE(manager->update(identity, phrases()));
  EXPECT_EQ(server->states, std::vector<long>{-3});
}

// A failure has to clear the mark of an update under way, or the second call would be dropped as a
// login during an update. Two states of -3 show that it went through from the start.
TEST_F(UpdateManagerTest, AFailedUpdateLetsTheNextLoginTryAgain) {
  server->servesPackage = false;
  EXPECT_FALSE(manager->update(identity, phrases()));
  server->servesPackage = true;
  EXPECT_TRUE(manager->update(identity, phrases()));
  EXPECT_EQ(server->states, (std::vector<long>{-3, -3}));
}

TEST_F(UpdateManagerTest, MountOutputWithoutMountPointIsNotUnmounted) {
  attachOutput = "nothing useful\n";
  EXPECT_FALSE(manager->update(identity, phrases()));
  // The single call is the attach. Without a mount point in its output there is no path to pass to
  // detach, and nothing is copied either.
  EXPECT_EQ(system->waited.size(), 1u);
  EXPECT_FALSE(log->contains("Copying files to the temporary folder..."));
}

// The agent is verified before the updater, so its good result is logged even though the update
// then fails.
TEST_F(UpdateManagerTest, UpdaterSignatureBadAfterAGoodAgentSignature) {
  updaterSignatureBad = true;
  EXPECT_FALSE(manager->update(identity, phrases()));
  EXPECT_TRUE(log->has("The main application's digital signature is good", 1));
  EXPECT_FALSE(log->contains("The updater's digital signature is good"));
}

// A missing required number means that the server sets no condition, which is different from
// requiring 0.
struct MajorCase {
  std::string name;
  std::string agentVersion;
  std::optional<long> required;
  bool compatible;
};
void PrintTo(const MajorCase& rule, std::ostream* out) {
  *out << rule.name;
}

class MajorVersionTest : public UpdateManagerTest,
                         public ::testing::WithParamInterface<MajorCase> {};

TEST_P(MajorVersionTest, ChecksTheServersMajorVersion) {
  const MajorCase& rule = GetParam();
  application->version = rule.agentVersion;
  // The full version equals or exceeds nothing of interest here; the outcome hangs on the major
  // number alone, which for "3.0.12" is 3.
  configurations->offer("3.0.12", rule.required);
  VISError error;
  EXPECT_EQ(manager->checkMajorVersionCompatibility(identity, phrases(), &error), rule.compatible);
  // Compatible versions pass silently: no state goes to the server and the user sees nothing.
  if (rule.compatible) {
    EXPECT_TRUE(server->states.empty());
    EXPECT_TRUE(notifier->shown.empty());
    return;
  }
  // Reading the value is sound here because the case without a required number is a compatible one
  // and has already returned.
  const std::string required = std::to_string(*rule.required);
  const std::string message =
      "The application is not compatible with the Orvia system. Required version: " + required +
      ", current version: 3";
  EXPECT_EQ(error.code, 1013);
  EXPECT_EQ(error.description, message);
  EXPECT_TRUE(log->has(message, 1));
  EXPECT_TRUE(log->has("Notifying Orvia of special state: -4 (Incompatible Major Version)", 1));
  EXPECT_EQ(server->states, std::vector<long>{-4});
  // The user gets a warning with its own wording, apart from the text in the log and the error, so
  // both have to be kept up to date.
  ASSERT_EQ(notifier->shown.size(), 1u);
  EXPECT_EQ(notifier->shown[0].type, VISNotificationTypeWarning);
  EXPECT_EQ(notifier->shown[0].text,
            "The Orvia Desktop Agent you are using is not compatible with this Orvia system."
            "\r\n\r\nRequired version:\t" +
                required + "\r\nCurrent version:\t3");
}

// The numbers must be equal: a server that requires 2 turns away an agent of version 3 just as one
// that requires 4 does.
const MajorCase kMajorCases[] = {
    {"SameMajor", "3.0.12", 3, true},
    {"OtherMajor", "3.0.12", 4, false},
    {"LowerMajor", "3.0.12", 2, false},
    {"NoRequiredMajor", "3.0.12", std::nullopt, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, MajorVersionTest, ::testing::ValuesIn(kMajorCases),
                         [](const auto& info) { return info.param.name; });

// Failing to tell the server changes neither the answer nor the notice to the user; it adds a line
// to the log. The call also shows that the error argument may be left out.
TEST_F(UpdateManagerTest, IncompatibilityThatCannotBeReportedIsLogged) {
  application->version = "3.0.12";
  configurations->offer("3.0.12", 4);
  server->acceptsStates = false;
  EXPECT_FALSE(manager->checkMajorVersionCompatibility(identity, phrases()));
  EXPECT_TRUE(log->has(
      "Unable to notify Orvia about the incompatibility: HTTP 500 - Internal Server Error", 1));
  EXPECT_EQ(notifier->shown.size(), 1u);
}

// The Installer could not install 1.0.1 an hour ago: the agent it started again does not hand
// the same version to it before a day has passed, and says why.
struct HeldBackCase {
  std::string name;
  std::string recordedVersion;
  // How long ago the recorded attempt was made; the test subtracts it from the current time, so no
  // case has to wait.
  std::chrono::hours age;
  bool attempted;
};
void PrintTo(const HeldBackCase& rule, std::ostream* out) {
  *out << rule.name;
}

class UpdateAttemptRulesTest : public UpdateManagerTest,
                               public ::testing::WithParamInterface<HeldBackCase> {};

TEST_P(UpdateAttemptRulesTest, AVersionTheInstallerCouldNotInstallWaitsADay) {
  const HeldBackCase& rule = GetParam();
  // The manager looks for this very name in the support folder; under another name the record
  // would be ignored and the first case would fail.
  const fs::path record = *application->support / "update-attempt.txt";
  ASSERT_TRUE(VISUpdateAttempt::write(record, rule.recordedVersion,
                                      std::chrono::system_clock::now() - rule.age));
  // Added to the record written just above, as the reason belongs to an existing attempt.
  ASSERT_TRUE(VISUpdateAttempt::addReason(record, "No space left on device"));
  EXPECT_EQ(manager->update(identity, phrases()), rule.attempted);
  EXPECT_EQ(server->states.empty(), !rule.attempted);
  if (!rule.attempted) {
    auto line = log->find("The update to 1.0.1 is not tried again before ");
    ASSERT_TRUE(line) << log->messages();
    EXPECT_NE(line->message.find("did not install it (No space left on device)"), std::string::npos)
        << line->message;
    // An update that is held back is explained in the log alone, so the user is not disturbed at
    // each login.
    EXPECT_TRUE(notifier->shown.empty());
  }
}

// The version on offer is 1.0.1 throughout. A record of 25 hours is just past the day and no
// longer counts, and a record of 1.0.2 doesn't hold back 1.0.1 however fresh it is.
const HeldBackCase kHeldBackCases[] = {
    {"SameVersionAnHourAgo", "1.0.1", std::chrono::hours(1), false},
    {"SameVersionADayAgo", "1.0.1", std::chrono::hours(25), true},
    {"AnotherVersion", "1.0.2", std::chrono::hours(1), true},
};

INSTANTIATE_TEST_SUITE_P(Cases, UpdateAttemptRulesTest, ::testing::ValuesIn(kHeldBackCases),
                         [](const auto& info) { return info.param.name; });

// The record holds the offered version, not the running one, so that a later login can compare it
// with the offer.
TEST_F(UpdateManagerTest, StartingTheInstallerRecordsTheVersionItWasGiven) {
  ASSERT_TRUE(manager->update(identity, phrases()));
  auto attempt = VISUpdateAttempt::read(*application->support / "update-attempt.txt");
  ASSERT_TRUE(attempt);
  EXPECT_EQ(attempt->version, "1.0.1");
  // The wide margin lets a slow machine pass while a wrong or missing time would still be found.
  EXPECT_LT(std::chrono::system_clock::now() - attempt->time, std::chrono::minutes(5));
}

// An Installer that didn't start has not failed to install anything, so the next login may try
// again without waiting a day.
TEST_F(UpdateManagerTest, AnInstallerThatDoesNotStartLeavesNoRecord) {
  system->startFailure = "Unable to launch";
  EXPECT_FALSE(manager->update(identity, phrases()));
  EXPECT_FALSE(fs::exists(*application->support / "update-attempt.txt"));
}

// A record of the version now running means that the update worked, so it has no further use. It
// is removed even though no update is needed and the call returns false.
TEST_F(UpdateManagerTest, TheRecordOfTheRunningVersionIsForgotten) {
  const fs::path record = *application->support / "update-attempt.txt";
  ASSERT_TRUE(VISUpdateAttempt::write(record, "1.0.0", std::chrono::system_clock::now()));
  configurations->offer("1.0.0", 1);
  EXPECT_FALSE(manager->update(identity, phrases()));
  EXPECT_FALSE(fs::exists(record));
}

}  // namespace
