/*
 * Runs the Firefox authority installer over profile folders below a temporary HOME and checks
 * which profiles hold the certificate afterwards. RecordingSystem notes the arguments of every
 * command before passing it on, so tests can count additions and see which profile was touched.
 * Profiles are found by walking the usual and the snap folder and by reading profiles.ini. Trouble
 * with one profile is reported and the others go on with install still returning true, whereas a
 * certificate that cannot be used gives false before any command runs. The browser named in the
 * context decides whether the user is told to restart.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>

#include "SecurityTestSupport.h"
#include "foundation/VISFileIOWrapper.h"
#include "security/VISFirefoxProfilesIni.h"
#include "security/VISMozillaCertificateInstaller.h"
#include "security/VISSecuritySystemWrapper.h"
#include "support/VISWaitFor.h"

using namespace vistest;
using vistest::waitFor;

namespace {

// The real system wrapper, with every certutil call it makes written down.
class RecordingSystem : public VISSystemWrapper {
 public:
  // The limit goes straight to the base class; the test with a certutil that hangs sets it to 3000
  // ms.
  explicit RecordingSystem(std::optional<std::chrono::milliseconds> programTimeLimit = std::nullopt)
      : VISSystemWrapper(nullptr, programTimeLimit) {}
  int32_t executeCommandAndWait(const std::string& program,
                                const std::vector<std::string>& arguments,
                                std::string* standardOutput, std::string* standardError) override {
    // Held until the command has ended, so commands through this object run one after another. The
    // counting methods do not take the lock: read calls only after install has returned.
    std::lock_guard<std::mutex> guard(mutex_);
    // Noted before the command runs, so a call that cannot start or is stopped at the time limit
    // counts too.
    calls.push_back(arguments);
    return VISSystemWrapper::executeCommandAndWait(program, arguments, standardOutput,
                                                   standardError);
  }
  // Relies on the operation being the first argument: a call starting with "-A" counts as an
  // addition, a listing does not. at() throws for a call without arguments.
  size_t addCalls() const {
    return std::count_if(calls.begin(), calls.end(),
                         [](const auto& arguments) { return arguments.at(0) == "-A"; });
  }
  // The calls whose arguments name the profile folder.
  size_t callsFor(const fs::path& profile) const {
    // Searches within each argument, so the path is also found behind a "sql:" or "dbm:" prefix. A
    // profile whose path begins another's would match both, so names in a test should not be
    // prefixes of each other.
    return std::count_if(calls.begin(), calls.end(), [&](const auto& arguments) {
      return std::any_of(arguments.begin(), arguments.end(), [&](const std::string& argument) {
        return argument.find(profile.string()) != std::string::npos;
      });
    });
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

  // The security system is built on the same recording system, so its commands are noted as well.
  // Members are read at the time of the call: a test that replaces system must do so before it
  // installs.
  VISSecurityContext context(const std::string& browser) {
    return VISSecurityContext{.fileIO = fileIO,
                              .system = system,
                              .securitySystem = std::make_shared<VISSecuritySystemWrapper>(system),
                              .log = log,
                              .notifier = notifier,
                              .localizer = std::make_shared<DefaultLocalizer>(),
                              .identifier = std::make_shared<BrowserIdentifier>(browser)};
  }
  // The default browser is not Firefox, so a successful install shows no notification. The
  // certutil name goes to the installer itself, either as a path or as a name to be looked up on
  // the PATH.
  bool install(const std::string& browser = "Chromium", const std::string& certutil = "certutil") {
    VISMozillaCertificateInstaller installer(context(browser), certutil);
    return installer.install(certificates.caDER);
  }
  std::string agentNickname() const { return "ODA_" + certificates.caThumbprint(); }
  bool holdsAgentCopy(const std::string& database) const {
    for (const std::string& entry : storeEntries(database)) {
      // The "|" belongs to the comparison, so a longer nickname with the same beginning does not
      // match. The trust after it is not looked at.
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

// A missing profiles folder counts as success with nothing to do, even in a Firefox session.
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
  // Has no database, so it must be passed over and left empty: four folders, three additions.
  fs::create_directories(profiles() / "c3.no-database");
  createDatabase("sql:" + (snapProfiles() / "d4.snap").string());

  EXPECT_TRUE(install());
  EXPECT_EQ(system->addCalls(), 3u);
  EXPECT_TRUE(holdsAgentCopy("sql:" + (profiles() / "a1.default-release").string()));
  EXPECT_TRUE(holdsAgentCopy("dbm:" + (profiles() / "b2.legacy").string()));
  // Opening the legacy profile as "sql:" would create cert9.db beside the old files, so its
  // absence shows that the "dbm:" form was used.
  EXPECT_FALSE(fs::exists(profiles() / "b2.legacy/cert9.db"))
      << "the legacy profile must keep its own database";
  EXPECT_TRUE(holdsAgentCopy("sql:" + (snapProfiles() / "d4.snap").string()));
  EXPECT_TRUE(fs::is_empty(profiles() / "c3.no-database"));
  EXPECT_TRUE(notifier->shown().empty()) << "no restart message outside a Firefox session";

  // Both records start empty again, so the counts below belong to the second run alone.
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
  // The nickname differs from the agent's, so only a comparison of the certificate's thumbprint
  // can avoid a second copy.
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
  // The odd capitals show that the browser's name is compared without regard to case.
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

// The installer reports a certutil that cannot be started once for each profile and still returns
// true, so the result of install says nothing about the single profiles.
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
  VISMozillaCertificateInstaller installer(context("firefox"));
  // The file exists and holds the authority, but as PEM: what cannot be read here is its content
  // as DER.
  EXPECT_FALSE(installer.install(certificates.caPEM));
  EXPECT_TRUE(log->has("Cannot obtain certificate reference", 2));
  EXPECT_TRUE(system->calls.empty());
}

// Firefox finds its profiles through profiles.ini; a profile kept elsewhere is listed only there.
TEST_F(MozillaInstallerTest, ProfilesListedInProfilesIniAreFoundWhereverTheyLie) {
  // The listed path is taken from the folder of profiles.ini: "../../kept/relative.profile" below
  // .mozilla/firefox leads to kept/relative.profile in the home folder.
  const fs::path relative = home.path() / "kept/relative.profile";
  const fs::path absolute = home.path() / "elsewhere/absolute.profile";
  // Named only by the Default key of an [Install...] section, not by a [Profile...] section.
  const fs::path installDefault = home.path() / "kept/install-default";
  const fs::path walked = profiles() / "w1.default";
  // Listed but without a database; it must stay empty, as a walked folder of that kind does.
  const fs::path listedWithoutDatabase = home.path() / "kept/no-database";
  for (const fs::path& profile : {relative, absolute, installDefault, walked}) {
    createDatabase("sql:" + profile.string());
  }
  fs::create_directories(listedWithoutDatabase);
  writeFile(profiles() / "profiles.ini",
            "[General]\nStartWithLastProfile=1\nVersion=2\n\n"
            "[Profile0]\nName=relative\nIsRelative=1\nPath=../../kept/relative.profile\n\n"
            "[Profile1]\nName=absolute\nIsRelative=0\nPath=" +
                absolute.string() +
                "\nDefault=1\n\n"
                "[Profile2]\nName=walked\nIsRelative=1\nPath=w1.default\n\n"
                "[Profile3]\nName=empty\nIsRelative=0\nPath=" +
                listedWithoutDatabase.string() +
                "\n\n"
                "[Install4F96D1932A9F858E]\nDefault=../../kept/install-default\nLocked=1\n");

  EXPECT_TRUE(install());
  for (const fs::path& profile : {relative, absolute, installDefault, walked}) {
    EXPECT_TRUE(holdsAgentCopy("sql:" + profile.string())) << profile;
  }
  EXPECT_EQ(system->addCalls(), 4u) << "the walked profile that is also listed, once";
  EXPECT_TRUE(fs::is_empty(listedWithoutDatabase));
}

// Each section tries one rule, with Windows line ends throughout. Profile0 is joined to the base
// folder, Profile1 is taken as it is, and Profile2 counts as relative because IsRelative is
// missing. Profile3 claims to be absolute but is not, and Profile4 has no Path, so both are
// dropped. Install1 repeats Profile0, Install2 adds /data/d, and Other is no profile section. Four
// paths remain, in the order in which they first appear.
TEST(FirefoxProfilesIniTest, ReadsRelativeAndAbsolutePathsOnce) {
  const std::string text =
      "; a comment\r\n[General]\r\nVersion=2\r\n"
      "[Profile0]\r\nIsRelative=1\r\nPath=Profiles/a.default\r\n"
      "[Profile1]\r\nIsRelative=0\r\nPath=/data/b\r\n"
      "[Profile2]\r\nPath=c.old\r\n"
      "[Profile3]\r\nIsRelative=0\r\nPath=not/absolute\r\n"
      "[Profile4]\r\nIsRelative=1\r\n"
      "[Install1]\r\nDefault=Profiles/a.default\r\n"
      "[Install2]\r\nDefault=/data/d\r\n"
      "[Other]\r\nPath=/not/a/profile\r\n";
  std::vector<VISPath> profiles = VISFirefoxProfilesIni::parse(text, "/home/u/.mozilla/firefox");
  EXPECT_EQ(profiles,
            (std::vector<VISPath>{"/home/u/.mozilla/firefox/Profiles/a.default", "/data/b",
                                  "/home/u/.mozilla/firefox/c.old", "/data/d"}));
}

TEST_F(MozillaInstallerTest, AnOddProfilesIniIsLoggedAndTheWalkStillCounts) {
  createDatabase("sql:" + (profiles() / "w1.default").string());
  // Opening a pipe for reading waits for a writer, so the installer has to notice that this is no
  // regular file before it reads; otherwise the test would hang.
  ASSERT_EQ(::mkfifo((profiles() / "profiles.ini").c_str(), 0600), 0);
  EXPECT_TRUE(install());
  EXPECT_EQ(system->addCalls(), 1u);
  EXPECT_TRUE(log->find("The Firefox profile list is not read: Not a regular file: "))
      << log->messages();
}

// A server certificate trusted as a root would let its holder pass for any server.
TEST_F(MozillaInstallerTest, ACertificateThatIsNoAuthorityIsRefusedWithTheReason) {
  createDatabase("sql:" + (profiles() / "a1.default").string());
  const fs::path serverDER = folder.path() / "localhost.der";
  // In DER form the certificate can be read, so the refusal has to come from its basicConstraints.
  toDER(certificates.localhostPEM, serverDER);
  VISMozillaCertificateInstaller installer(context("firefox"));
  EXPECT_FALSE(installer.install(serverDER));
  EXPECT_TRUE(
      log->has("The certificate is not a certificate authority (its basicConstraints say "
               "CA:FALSE): it is not installed into Firefox",
               2))
      << log->messages();
  // The check comes before any profile is touched, so no certutil call is made.
  EXPECT_TRUE(system->calls.empty());
}

// Nothing asks for the primary password, no untrusted copy stays behind (a later login would take
// it for an installed one), and the other profiles go on.
TEST_F(MozillaInstallerTest, AProfileWithAPrimaryPasswordIsSkippedWithTheReason) {
  const fs::path locked = profiles() / "p1.locked";
  const fs::path open = profiles() / "p2.open";
  const fs::path password = folder.path() / "password";
  writeFile(password, "secret\n");
  fs::create_directories(locked);
  // Creates the database with its password read from the file, so this step does not ask for one
  // either.
  run("certutil", {"-N", "-d", "sql:" + locked.string(), "-f", password.string()});
  createDatabase("sql:" + open.string());

  EXPECT_TRUE(install("firefox"));
  EXPECT_TRUE(log->has("The Firefox profile " + locked.string() +
                           " is protected by a primary password: the certificate is not "
                           "installed into it",
                       3))
      << log->messages();
  EXPECT_TRUE(storeEntries("sql:" + locked.string()).empty());
  EXPECT_TRUE(holdsAgentCopy("sql:" + open.string()));
  std::vector<Shown> shown = notifier->shown();
  // One notification a profile: an error for the locked one and the restart message for the open
  // one.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                          [](const Shown& s) { return s.type == VISNotificationTypeError; }),
            1);
}

// A certutil that never answers for one profile (waiting for a password on a terminal it
// cannot have, say) is killed at the time limit; that profile is not asked again and the other
// goes on.
TEST_F(MozillaInstallerTest, ACertutilThatDoesNotAnswerCostsOnlyItsProfile) {
  const fs::path stuck = profiles() / "s1.stuck";
  const fs::path fine = profiles() / "f2.fine";
  createDatabase("sql:" + stuck.string());
  createDatabase("sql:" + fine.string());
  const fs::path tool = folder.path() / "bin/certutil";
  // The script hangs only when an argument names the stuck profile and hands every other call to
  // the installed certutil. exec replaces the shell and keeps its process number, so the number
  // written to the .pids file is that of the sleep itself.
  writeFile(tool,
            "#!/bin/sh\n"
            "case \"$*\" in *s1.stuck*) echo \"$$\" >> \"$0.pids\"; exec sleep 600;; esac\n"
            "exec /usr/bin/certutil \"$@\"\n");
  // The file needs the execute bit before it can be started as a program.
  fs::permissions(tool, fs::perms::owner_all);
  // The limit holds for the real certutil of the other profile too: generous for a busy machine.
  system = std::make_shared<RecordingSystem>(std::chrono::milliseconds(3000));

  EXPECT_TRUE(install("Chromium", tool.string()));
  // One call means that the profile was given up after the first timeout; each further attempt
  // would cost another 3 s.
  EXPECT_EQ(system->callsFor(stuck), 1u);
  EXPECT_TRUE(log->has("The Firefox profile " + stuck.string() + " is skipped: " + tool.string() +
                           " did not end within 3 s and was stopped",
                       2))
      << log->messages();
  EXPECT_TRUE(holdsAgentCopy("sql:" + fine.string()));
  // The stuck profile is asked once, so the file holds a single number.
  const pid_t waiting = static_cast<pid_t>(std::stol(readFile(tool.string() + ".pids")));
  // Signal 0 sends nothing and only tests whether the process exists. A stopped process remains
  // visible until its parent has collected it, hence the wait instead of a single look.
  EXPECT_TRUE(waitFor([&] { return ::kill(waiting, 0) != 0; })) << "left running";
}

TEST_F(MozillaInstallerTest, AMissingCertutilIsNamedWithItsPackage) {
  createDatabase("sql:" + (profiles() / "a1.default").string());
  // Set after the profile has been prepared, so the setup still runs with the normal PATH. The
  // installer's default certutil is a bare name, which can now not be found.
  vistest::VISScopedEnvironment path("PATH", (folder.path() / "empty").string());
  EXPECT_TRUE(install("firefox"));
  EXPECT_TRUE(
      log->has("certutil was not found on the PATH: install the package libnss3-tools, "
               "which provides it",
               1))
      << log->messages();
}

}  // namespace
