/*
 * Drives VISUpdater from its command line to its exit status, with fakes for the system, the
 * process list, the notifier and the clock, while the bundles are real folders below a temporary
 * home. SetUp lays out an installed 1.0.0 and a new 1.0.1, a test bends one condition, and run()
 * moves the manual clock until the updater exits or has no timer left. The fake system reports an
 * exit by throwing, so statuses come back as return values. The fixture shares its fakes with the
 * updater, and the tests then read the folders, the log, the notifications and the started
 * programs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/VISFileIOWrapper.h"
#include "installer/VISUpdater.h"
#include "support/VISManualMainThread.h"
#include "support/VISRecordingLog.h"
#include "support/VISTemporaryFolder.h"
#include "update/UpdateTestSupport.h"
#include "update/VISBundleRenames.h"
#include "update/VISUpdateAttempt.h"
#include "update/VISUpdateSystemWrappers.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vistest::FakeSystem;
using vistest::readFile;
using vistest::writeFile;

namespace {

// The URI already has a query, so the restart flag is joined to it with "&". Its sessionId value
// is the text that the log is later searched for.
constexpr const char* kLaunchURI =
    "varnorvia://Command/AM/Login?url=http%3A%2F%2Fserver%2Forvia&sessionId=c2VjcmV0&a=1";

// The agent runs for a given number of checks, then it is gone (or never, with -1).
class FakeProcesses : public VISUpdateSystemWrappers {
 public:
  // With 3, checks 1 to 3 find the agent running and check 4 does not. The default 0 means it is
  // gone at the first check, and a negative number means only a kill ends it.
  long runningForChecks = 0;
  int checks = 0;
  std::vector<std::string> killed;
  bool checkApplicationIsRunning(const std::string& name) override {
    ++checks;
    names.push_back(name);
    // The kill is looked at first, so it ends even an agent that would otherwise run for ever.
    return !killedOnce && (runningForChecks < 0 || checks <= runningForChecks);
  }
  void killApplication(const std::string& name) override {
    killed.push_back(name);
    killedOnce = true;
  }
  std::vector<std::string> names;
  bool killedOnce = false;
};

// Holds one update's folders and fakes. GoogleTest builds a new fixture for each test, so no
// version, log line or started program carries over to the next.
class UpdaterTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The updater looks for the Applications folder below this home, which is the folder that the
    // installed path also points into.
    system->home = temp.path() / "home";
    application->version = "1.0.1";
    application->support = temp.path() / "support";
    std::filesystem::create_directories(*application->support);
    // The update folder as the agent leaves it: the new agent beside the Installer.
    writeFile(updateFolder / "Installer.app/Contents/MacOS/Installer", "installer");
    writeFile(updateFolder / "Orvia Desktop Agent.app/Contents/version.txt", "1.0.1");
    writeFile(updateFolder / "Orvia Desktop Agent.app/Contents/MacOS/Orvia Desktop Agent", "new");
    // The installed bundle gets a version but no executable. Tests that expect the old agent to be
    // started again after a failure write one first.
    writeFile(installed / "Contents/version.txt", "1.0.0");
    // Five arguments follow the program path: the launch URI, the title, the two progress texts
    // and the failure text. The tests compare the notifications with these words.
    system->arguments = {
        program(),        kLaunchURI,         "Orvia Desktop Agent",
        "Removing 1.0.0", "Installing 1.0.1", "The update process has failed - see the log"};
  }
  // This is argument 0. It points into the Installer.app that has the new agent beside it.
  std::string program() const {
    return (updateFolder / "Installer.app/Contents/MacOS/Installer").string();
  }

  // The pointers are shared with the fixture, so a test can change a fake before the run and
  // inspect it afterwards. The renames and the copier keep their defaults here, and run() fills
  // them in.
  VISInstallerContext context() {
    return VISInstallerContext{.application = application,
                               .system = system,
                               .updateSystem = processes,
                               .notifier = notifier,
                               .fileIO = std::make_shared<VISFileIOWrapper>(),
                               .mainThread = mainThread,
                               .log = log};
  }
  // Runs the Installer until it ends; the status it exits with, or -1 when it quit without
  // one, or -2 when it is still waiting.
  // The agent at its installed place, started once with the launch URI and the skip flag.
  void expectInstalledAgentStartedWithTheSkipFlag() const {
    // The ASSERT leaves this helper when the count is wrong, so started[0] is not read from an
    // empty list. The calling test goes on, with the failure recorded.
    ASSERT_EQ(system->started.size(), 1u);
    EXPECT_EQ(system->started[0].program,
              (installed / "Contents/MacOS/Orvia Desktop Agent").string());
    EXPECT_EQ(system->started[0].arguments,
              std::vector<std::string>{std::string(kLaunchURI) + "&skipUpdateCheck=True"});
  }

  int run() {
    VISInstallerContext context = this->context();
    context.renames = renames;
    context.copier = copier;
    // The updater is kept in the fixture because its timers fire after start() has returned, while
    // the clock is being advanced.
    updater = std::make_unique<VISUpdater>(system->arguments, context);
    // The exit can come out of start(), when the agent is already gone, or out of advance(), when
    // a later check finds it gone. Both calls must therefore lie inside the try.
    try {
      updater->start();
      // The 100 steps of 500ms allow 50 seconds of fake time, well above the 10 seconds the
      // updater waits at most. The limit keeps a timer that is never cancelled from hanging the
      // test.
      for (int step = 0; step < 100 && mainThread->activeTimerCount() > 0; ++step) {
        mainThread->advance(500ms);
      }
    } catch (const FakeSystem::Exited& exited) {
      return exited.status;
    }
    return system->quits > 0 ? -1 : -2;
  }
  long count(const std::string& prefix) const {
    long found = 0;
    // rfind with position 0 matches only at the start of the message, and the comparison adds 1 or
    // 0.
    for (const auto& line : log->lines()) found += line.message.rfind(prefix, 0) == 0;
    return found;
  }
  // The copies and set-aside bundles of an update have names that begin with a dot, so a hidden
  // entry here is something the update did not clear away. The Applications folder must exist,
  // because the iterator throws otherwise.
  std::vector<std::string> stagingLeftovers() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(system->home / "Applications")) {
      if (entry.path().filename().string().front() == '.') {
        names.push_back(entry.path().filename());
      }
    }
    return names;
  }

  // Members are initialised in the order they are declared, so temp must stay above the two paths
  // built from it.
  vistest::VISTemporaryFolder temp{"vis-installer"};
  fs::path updateFolder = temp.path() / "Downloads" / "UUID";
  fs::path installed = temp.path() / "home/Applications/Orvia Desktop Agent.app";
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  std::shared_ptr<vistest::FakeApplication> application =
      std::make_shared<vistest::FakeApplication>();
  std::shared_ptr<FakeProcesses> processes = std::make_shared<FakeProcesses>();
  std::shared_ptr<vistest::RecordingNotifier> notifier =
      std::make_shared<vistest::RecordingNotifier>();
  std::shared_ptr<VISManualMainThread> mainThread = std::make_shared<VISManualMainThread>();
  std::shared_ptr<vistest::VISRecordingLog> log = std::make_shared<vistest::VISRecordingLog>();
  std::unique_ptr<VISUpdater> updater;
  // Null unless a test sets it, and likewise the copier below keeps its default. Tests replace
  // them to make a rename or a write fail without needing a full or read-only disk.
  std::shared_ptr<VISBundleRenames> renames;
  VISBundleCopy copier;
};

TEST_F(UpdaterTest, ReplacesTheAgentAndRestartsItWithTheSkipFlag) {
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(readFile(installed / "Contents/version.txt"), "1.0.1");
  EXPECT_TRUE(stagingLeftovers().empty());
  expectInstalledAgentStartedWithTheSkipFlag();
  // One name means one check: the agent was already gone, so no timer was needed and the update
  // ran through inside start().
  EXPECT_EQ(processes->names, std::vector<std::string>{"Orvia Desktop Agent"});
  EXPECT_TRUE(log->has("* INSTALLER/UPDATER APPLICATION LAUNCHED *", 0));
  EXPECT_TRUE(log->has("Version: 1.0.1", 1));
  EXPECT_TRUE(log->has("The Orvia Desktop Agent is not running. Continuing...", 2));
  EXPECT_TRUE(log->has("A version of the application already exists and will be removed....", 2));
  EXPECT_TRUE(log->has("Removing: " + installed.string(), 3));
  EXPECT_TRUE(log->has("Copy completed succesfully.", 2));
  EXPECT_TRUE(log->has("The software update has completed.", 0));
  EXPECT_TRUE(log->has(std::string(31, '*'), 0));
  // The session id of the launch URI never reaches the log in the clear.
  EXPECT_EQ(log->messages().find("c2VjcmV0"), std::string::npos);
  // Exactly two notifications, in this order, also show that no error was shown on the way.
  ASSERT_EQ(notifier->shown.size(), 2u);
  EXPECT_EQ(notifier->shown[0].text, "Removing 1.0.0");
  EXPECT_EQ(notifier->shown[1].text, "Installing 1.0.1");
  EXPECT_EQ(notifier->shown[1].title, "Orvia Desktop Agent");
}

// One command line and its outcome. The installs flag decides which of the last two strings is
// compared; the other stays empty.
struct ArgumentCase {
  std::string name;
  std::vector<std::string> arguments;  // after the program path
  bool installs;
  std::string restartArgument;  // when it installs
  std::string errorLine;        // when it does not
};
// GoogleTest finds this by the argument's type, so it must stay in the same namespace as
// ArgumentCase. It makes a failure show the case's name in place of raw bytes.
void PrintTo(const ArgumentCase& rule, std::ostream* out) {
  *out << rule.name;
}

// Adds the parameter to the ordinary fixture, so the cases run with the same folders and fakes as
// the other tests.
class UpdaterArgumentsTest : public UpdaterTest,
                             public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(UpdaterArgumentsTest, ReadsTheCommandLine) {
  const ArgumentCase& rule = GetParam();
  // Replaces the arguments from SetUp, so that a case states everything after the program path
  // itself.
  system->arguments = {program()};
  system->arguments.insert(system->arguments.end(), rule.arguments.begin(), rule.arguments.end());
  int status = run();
  if (!rule.installs) {
    EXPECT_EQ(status, VISUpdater::kBadArgumentsStatus) << "bad arguments must not end as success";
    EXPECT_TRUE(log->has("ERROR: " + rule.errorLine, 1)) << log->messages();
    EXPECT_TRUE(log->has("Exiting.", 0));
    EXPECT_TRUE(system->started.empty());
    // No check was made, so the command line is refused before the updater looks at the running
    // agent or touches the installed one.
    EXPECT_EQ(processes->checks, 0);
    EXPECT_EQ(readFile(installed / "Contents/version.txt"), "1.0.0");
    return;
  }
  EXPECT_EQ(status, 0);
  ASSERT_EQ(system->started.size(), 1u);
  EXPECT_EQ(system->started[0].arguments, std::vector<std::string>{rule.restartArgument});
  // Index 0 is the program path, so the logged numbers start at 1. The case without arguments
  // passes through here without a turn.
  for (size_t index = 1; index < system->arguments.size(); ++index) {
    EXPECT_TRUE(log->find("Argument #" + std::to_string(index) + " : ")) << index;
  }
}

// The launch URI counts only when all five arguments are there: with four, a valid URI is passed
// over and the restart uses InstallCompleted. With five, the flag follows "&" if the URI has a
// query and "?" if it has none. The scheme matches in any case and is passed on as written. An
// empty argument is reported by its position, counted with the program path as 0, so the third one
// is index 3.
const ArgumentCase kArgumentCases[] = {
    {"NoArguments", {}, true, "VarnOrvia://Command/InstallCompleted", ""},
    {"FourArguments",
     {"varnorvia://Command/AM/Login?a=1", "t", "r", "i"},
     true,
     "VarnOrvia://Command/InstallCompleted",
     ""},
    {"FiveArguments",
     {"varnorvia://Command/AM/Login?a=1", "t", "r", "i", "p"},
     true,
     "varnorvia://Command/AM/Login?a=1&skipUpdateCheck=True",
     ""},
    {"SchemeInAnyCase",
     {"VARNORVIA://Command/AM/Login?a=1", "t", "r", "i", "p"},
     true,
     "VARNORVIA://Command/AM/Login?a=1&skipUpdateCheck=True",
     ""},
    {"NoQuery",
     {"VarnOrvia://Command/AM/Login", "t", "r", "i", "p"},
     true,
     "VarnOrvia://Command/AM/Login?skipUpdateCheck=True",
     ""},
    {"HttpsScheme",
     {"https://server/orvia", "t", "r", "i", "p"},
     false,
     "",
     "The value for the launch URI (https://server/orvia) is invalid"},
    {"NoScheme",
     {"Command/AM/Login?a=1", "t", "r", "i", "p"},
     false,
     "",
     "The value for the launch URI (Command/AM/Login?a=1) is invalid"},
    {"ThirdEmpty",
     {"varnorvia://Command/AM/Login?a=1", "t", "", "i", "p"},
     false,
     "",
     "The argument at index 3 zero length"},
    {"FirstEmpty", {"", "t", "r", "i", "p"}, false, "", "The argument at index 1 zero length"},
};

// The case name becomes the last part of the test's name, so it must be unique in the table and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, UpdaterArgumentsTest, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& info) { return info.param.name; });

// With only the program path there are no texts to take over, so the updater must supply its own
// wording and title.
TEST_F(UpdaterTest, DefaultPhrasesWithoutArguments) {
  system->arguments = {program()};
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(notifier->shown.size(), 2u);
  EXPECT_EQ(notifier->shown[0].text, "Removing current version");
  EXPECT_EQ(notifier->shown[1].text, "Installing new version");
  EXPECT_EQ(notifier->shown[1].title, "Orvia Desktop Agent");
}

// Steps the clock by hand, since run() would hide what happens between checks. Checks fall at 0,
// 500, 1000 and 1500ms; the first three find the agent running, and the fourth goes on to install.
TEST_F(UpdaterTest, WaitsWhileTheAgentExitsAfterThreeChecks) {
  processes->runningForChecks = 3;
  // context() is used as it stands, so this update runs with the default renames and copier.
  updater = std::make_unique<VISUpdater>(system->arguments, context());
  updater->start();
  EXPECT_EQ(processes->checks, 1);
  EXPECT_EQ(count("Still running."), 1);
  // Nothing happens before half a second has passed.
  mainThread->advance(499ms);
  EXPECT_EQ(processes->checks, 1);
  // This completes the 500ms, so a timer set even slightly shorter would have fired in the step
  // before and failed the check above.
  mainThread->advance(1ms);
  EXPECT_EQ(processes->checks, 2);
  mainThread->advance(500ms);
  EXPECT_EQ(processes->checks, 3);
  try {
    // The fourth check installs and exits within this call, so the line after it is reached only
    // if the updater is still waiting.
    mainThread->advance(500ms);
    FAIL() << "the Installer did not finish";
  } catch (const FakeSystem::Exited& exited) {
    EXPECT_EQ(exited.status, 0);
  }
  EXPECT_EQ(count("Still running."), 3);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    EXPECT_TRUE(
        log->has("Still running.  Waiting 0.50 seconds for process Orvia Desktop Agent to "
                 "exit... (Attempt " +
                     std::to_string(attempt) + " of 20)",
                 2));
  }
  EXPECT_TRUE(log->has("The Orvia Desktop Agent is not running. Continuing...", 2));
  EXPECT_EQ(count("Checking the Orvia Desktop Agent is not running..."), 1);
  EXPECT_TRUE(processes->killed.empty());
  EXPECT_EQ(readFile(installed / "Contents/version.txt"), "1.0.1");
}

TEST_F(UpdaterTest, AnAgentThatNeverExitsIsKilledAfterTwentyChecks) {
  processes->runningForChecks = -1;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(count("Still running."), 20);
  // One check in start() and one after each of the 20 waits. The last finds the agent still
  // running and leads to the kill instead of another "Still running." line, and no further check
  // follows.
  EXPECT_EQ(processes->checks, 21);
  EXPECT_TRUE(
      log->has("The Orvia Desktop Agent process did not exit after 20 checks.  The "
               "process 'Orvia Desktop Agent' will now be terminated before continuing...",
               2));
  EXPECT_EQ(processes->killed, std::vector<std::string>{"Orvia Desktop Agent"});
  EXPECT_FALSE(log->contains("The Orvia Desktop Agent is not running. Continuing..."));
  // The 20 waits of 500ms make 10000ms, so the kill is followed by the installation without
  // another delay.
  EXPECT_EQ(mainThread->now(), 10000ms);
  EXPECT_EQ(readFile(installed / "Contents/version.txt"), "1.0.1");
}

// The new bundle is copied under a hidden name before the old one is touched, so a copy that
// breaks off costs nothing but the staged files, which must be gone afterwards.
TEST_F(UpdaterTest, AFailedCopyLeavesTheOldAgentInPlace) {
  // A pipe cannot be copied: the copy fails half-way.
  ASSERT_EQ(::mkfifo((updateFolder / "Orvia Desktop Agent.app/Contents/pipe").c_str(), 0600), 0);
  EXPECT_EQ(run(), 3);
  EXPECT_EQ(readFile(installed / "Contents/version.txt"), "1.0.0");
  EXPECT_TRUE(stagingLeftovers().empty());
  // The installed bundle has no executable in this test, so there is no old agent to start again.
  EXPECT_TRUE(system->started.empty());
  EXPECT_TRUE(log->find("ERROR installing application: "));
  EXPECT_TRUE(log->has("6. The installation should complete successfully", 3));
  // The help text stands between two rules of 116 stars. The shorter rule of 31 stars in the log
  // does not match this prefix.
  EXPECT_EQ(count(std::string(116, '*')), 2);
  EXPECT_TRUE(log->has("ERROR: Software installation failed.", 0));
  // The removal is announced only once the copy is complete, so this line must be missing after a
  // failed copy.
  EXPECT_FALSE(
      log->contains("A version of the application already exists and will be removed...."));
  ASSERT_FALSE(notifier->shown.empty());
  EXPECT_EQ(notifier->shown.back().type, VISNotificationTypeError);
  EXPECT_EQ(notifier->shown.back().text, "The update process has failed - see the log");
}

// A missing source ends with the same status as a failed copy, and the log tells the two apart.
TEST_F(UpdaterTest, TheNewAgentMissingBesideTheInstallerIsStatusThree) {
  fs::remove_all(updateFolder / "Orvia Desktop Agent.app");
  EXPECT_EQ(run(), 3);
  EXPECT_TRUE(
      log->has("ERROR installing application: The application to be installed is not "
               "available in the current working folder.",
               2));
  // The doubled backslashes are C++ escapes. The log holds single ones, which keep the spaces in
  // the file name together when the command is pasted into a shell.
  EXPECT_TRUE(
      log->has("sudo xattr -d -r -s com.apple.quarantine ~/Downloads/Orvia\\ Desktop\\ "
               "Agent\\ x.y.z.dmg",
               4));
  EXPECT_EQ(readFile(installed / "Contents/version.txt"), "1.0.0");
}

// Only the bundle is gone and the Applications folder stays, so the new agent has nothing to
// change places with and must simply be moved in.
TEST_F(UpdaterTest, NoInstalledAgentIsNoRemoval) {
  fs::remove_all(installed);
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(
      log->contains("A version of the application already exists and will be removed...."));
  EXPECT_EQ(readFile(installed / "Contents/version.txt"), "1.0.1");
}

TEST_F(UpdaterTest, AMissingApplicationsFolderIsCreated) {
  // This takes the installed agent away too, so the run is a first installation as well as a
  // missing folder.
  fs::remove_all(system->home / "Applications");
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(log->has("The user's Applications folder has been created.  Continuing...", 1));
  EXPECT_EQ(readFile(installed / "Contents/version.txt"), "1.0.1");
}

TEST_F(UpdaterTest, AnUnusableApplicationsFolderIsStatusOneOrThree) {
  fs::remove_all(system->home / "Applications");
  // A plain file under the folder's name can neither be used as a folder nor replaced by creating
  // one, so the destination is refused.
  writeFile(system->home / "Applications", "a file in the way");
  EXPECT_EQ(run(), 3);
  EXPECT_TRUE(
      log->find("ERROR There is a problem with the destination path for the applications: "));
  EXPECT_TRUE(system->started.empty());
}

// The start comes after the installation, so its failure does not bring the old version back.
// Status 4 tells this apart from the failures that leave 1.0.0 in place.
TEST_F(UpdaterTest, ARestartThatFailsIsStatusFourWithTheNewAgentInstalled) {
  system->startFailure = "Unable to launch: denied";
  EXPECT_EQ(run(), 4);
  EXPECT_TRUE(log->has("The application has been updated but it could not be executed", 2));
  EXPECT_TRUE(log->has("ERROR: Unable to launch: denied", 2));
  EXPECT_EQ(readFile(installed / "Contents/version.txt"), "1.0.1");
  EXPECT_EQ(notifier->shown.back().type, VISNotificationTypeError);
}

// Needs no fixture, as restartURI works on the text alone. The flag must go before "#", because
// what follows that sign is the fragment and no longer part of the query.
TEST(UpdaterRestartURITest, AddsTheSkipFlagToTheQuery) {
  EXPECT_EQ(VISUpdater::restartURI("varnorvia://Command/AM/Login?a=1"),
            "varnorvia://Command/AM/Login?a=1&skipUpdateCheck=True");
  EXPECT_EQ(VISUpdater::restartURI("varnorvia://Command/AM/Login?a=1#top"),
            "varnorvia://Command/AM/Login?a=1&skipUpdateCheck=True#top");
}

TEST_F(UpdaterTest, AFullDiskStartsTheInstalledAgentAgainAndRecordsWhy) {
  // Gives the old bundle an executable, so that there is an agent to start again after the
  // failure.
  writeFile(installed / "Contents/MacOS/Orvia Desktop Agent", "old");
  const fs::path record = *application->support / "update-attempt.txt";
  // The record of this attempt exists before the Installer runs. The updater adds the reason to
  // it, and the test reads it back from the same path.
  ASSERT_TRUE(VISUpdateAttempt::write(record, "1.0.1", std::chrono::system_clock::now()));
  // Takes the place of the write call and fails in the same way, with -1 and errno set. The
  // system's text for ENOSPC is then expected in both the log and the record.
  copier = VISBundleCopy([](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  EXPECT_EQ(run(), 3);
  EXPECT_TRUE(log->has("ERROR installing application: No space left on device", 2))
      << log->messages();
  EXPECT_EQ(readFile(installed / "Contents/version.txt"), "1.0.0");
  EXPECT_TRUE(stagingLeftovers().empty());
  // The skip flag matters after a failure too: the old agent is still outdated, and the flag tells
  // it to pass over the update check at this start.
  expectInstalledAgentStartedWithTheSkipFlag();
  EXPECT_TRUE(log->has("The installed agent has been started again.", 2));
  EXPECT_EQ(notifier->shown.back().type, VISNotificationTypeError);
  auto attempt = VISUpdateAttempt::read(record);
  ASSERT_TRUE(attempt);
  EXPECT_EQ(attempt->reason, "No space left on device");
}

TEST_F(UpdaterTest, AReadOnlyApplicationsFolderStartsTheInstalledAgentAgain) {
  writeFile(installed / "Contents/MacOS/Orvia Desktop Agent", "old");
  // These return the error code as their result instead of setting errno. Both must fail, or the
  // updater could still get the new bundle in place by the other call.
  class ReadOnly : public VISBundleRenames {
    int exchange(const VISPath&, const VISPath&) override { return EROFS; }
    int rename(const VISPath&, const VISPath&) override { return EROFS; }
  };
  renames = std::make_shared<ReadOnly>();
  // Status 2 belongs to the exchange of the bundles. The copy had succeeded by then, so the
  // finished staged copy must be cleared away as well.
  EXPECT_EQ(run(), 2);
  EXPECT_TRUE(log->has("ERROR removing existing application: Read-only file system", 3));
  EXPECT_EQ(readFile(installed / "Contents/version.txt"), "1.0.0");
  EXPECT_TRUE(stagingLeftovers().empty());
  ASSERT_EQ(system->started.size(), 1u);
  EXPECT_EQ(system->started[0].arguments,
            std::vector<std::string>{std::string(kLaunchURI) + "&skipUpdateCheck=True"});
}

TEST_F(UpdaterTest, WhatAnInterruptedRunLeftIsCleanedFirst) {
  // Killed between its two renames: no agent installed, the old one under a hidden name, and a
  // copy cut short.
  fs::rename(installed, system->home / "Applications/.Orvia Desktop Agent.app.old-EARLIER");
  // The part before the random ending tells the two leftovers apart: ".old-" is a whole agent
  // worth putting back, while ".new-" may be incomplete and is deleted.
  writeFile(system->home / "Applications/.Orvia Desktop Agent.app.new-CUT/Contents/x", "x");
  // After the clean-up the ordinary update goes on in the same run, so the agent put back is
  // itself replaced by 1.0.1.
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(log->find("The application left by an interrupted update has been put back"));
  EXPECT_TRUE(log->find("Removed what an interrupted update left: "));
  EXPECT_EQ(readFile(installed / "Contents/version.txt"), "1.0.1");
  EXPECT_TRUE(stagingLeftovers().empty());
}

}  // namespace
