// scripts/install into a fresh home: the bundle lands in ~/Applications, the desktop entry
// names the agent as the varnorvia handler, and opening a varnorvia:// link through the
// desktop's launchers (what a browser does: gio, or xdg-open without a desktop environment)
// starts the installed agent with the URI.
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "support/VISTestFiles.h"
#include "support/VISWaitFor.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using vistest::readFile;
using vistest::waitFor;

// Processes whose executable is the given file.
std::vector<pid_t> processesRunning(const fs::path& executable) {
  // Reads /proc, where an all-digit name is a process id and its exe link names the running
  // binary. Paths are compared as text, so once a binary has been deleted its process is found
  // only under the path with " (deleted)" appended.
  std::vector<pid_t> found;
  std::error_code error;
  // With an error code passed, a /proc that cannot be opened gives an empty range and so an empty
  // result instead of an exception.
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process may end between the listing and this read, or belong to another user; its link is
    // then unreadable and the process is skipped.
    std::error_code linkError;
    fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
    if (!linkError && exe == executable) found.push_back(std::stoi(name));
  }
  return found;
}

// Runs the install script as a user would, but with HOME pointing into a temporary folder. The
// path helpers work from home each time they are called, so a test may point home at another
// folder and go on using them. Agents started through a link are not children the test holds,
// which is why they are looked up by their executable.
class InstallScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::path(root.path().toStdString()) / "home";
    fs::create_directories(home);
    fs::create_directories(root.path().toStdString() + "/runtime");
    // A runtime folder is meant to be accessible to its owner alone, so the permissions are
    // replaced by 0700 whatever the umask gave.
    fs::permissions(root.path().toStdString() + "/runtime", fs::perms::owner_all);
  }
  // Also runs after a failed assertion, so no agent outlives its test. Only agents installed below
  // the current home are found; a test that moves on to another home has to end the earlier agent
  // itself.
  void TearDown() override {
    for (pid_t pid : processesRunning(installedExecutable())) ::kill(pid, SIGKILL);
  }

  // No desktop environment: xdg-open then reads the desktop entry itself.
  static void removeDesktopEnvironment(QProcessEnvironment* env) {
    // xdg-open works out the desktop from several of these variables, so one left behind could
    // still select that desktop's own opener.
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                             "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
                             "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "XDG_MENU_PREFIX"}) {
      env->remove(name);
    }
  }
  // Starts from the caller's environment and redirects what decides where files go. With
  // XDG_DATA_HOME and XDG_CONFIG_HOME removed, programs fall back to .local/share and .config
  // below HOME, which is where the path helpers look.
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.string()));
    env.remove("XDG_DATA_HOME");
    env.remove("XDG_CONFIG_HOME");
    env.remove("XDG_DATA_DIRS");
    // There is one runtime folder for the whole test, not one for each home, so agents of two
    // homes in the same test share it.
    env.insert("XDG_RUNTIME_DIR", root.path() + "/runtime");
    // Headless: the agent needs neither a display nor a bus for this.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    removeDesktopEnvironment(&env);
    return env;
  }
  // Returns the exit code, -1 if the program did not start or was still running after 120 seconds,
  // and -2 if it crashed. Comparing with 0 therefore covers every kind of failure. On -1 the
  // output strings are left as they were.
  int run(const QString& program, const QStringList& arguments, QString* output = nullptr,
          QString* errors = nullptr) {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
      // Waiting again after the kill lets the process end before the QProcess object is destroyed.
      process.kill();
      process.waitForFinished(5000);
      return -1;
    }
    if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
    if (errors) *errors = QString::fromUtf8(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  }
  // The executable lies in Contents/MacOS inside the bundle, so three steps up lead from the file
  // to the bundle's own folder.
  static fs::path builtBundle() {
    return fs::path(VIS_AGENT_EXECUTABLE).parent_path().parent_path().parent_path();
  }
  // Names the built bundle on each run and puts the extra options after it:
  // install({"--autostart"}) becomes "--bundle <built bundle> --autostart".
  int install(const QStringList& extra = {}, QString* output = nullptr, QString* errors = nullptr) {
    return run(VIS_SOURCE_DIR "/scripts/install",
               QStringList{"--bundle", QString::fromStdString(builtBundle().string())} + extra,
               output, errors);
  }
  // Passes the arguments alone, for runs that must work without a built bundle at hand, such as
  // uninstalling or installing a package.
  int script(const QStringList& arguments, QString* output = nullptr, QString* errors = nullptr) {
    return run(VIS_SOURCE_DIR "/scripts/install", arguments, output, errors);
  }
  fs::path installedExecutable() const {
    return home / "Applications" / "Orvia Desktop Agent.app" / "Contents" / "MacOS" /
           "Orvia Desktop Agent";
  }
  // A link to the installed executable. Its part below home has no blanks, unlike the bundle's
  // path.
  fs::path launcher() const { return home / ".local/bin/orvia-desktop-agent"; }
  fs::path entry() const {
    return home /
           ".local/share/applications/com.VarnInternationalSoftware.OrviaDesktopAgent.desktop";
  }
  fs::path agentData() const {
    return home / ".local/share/Varn International Software/Orvia Desktop Agent";
  }
  fs::path log() const { return agentData() / "Logs/log.txt"; }
  // This list is kept under .config while the agent's other data is under .local/share, so a purge
  // has two places to clear.
  fs::path approvedServers() const {
    return home / ".config/Varn International Software/Orvia Desktop Agent/trusted-servers";
  }
  fs::path autostartEntry() const {
    return home / ".config/autostart/com.VarnInternationalSoftware.OrviaDesktopAgent.desktop";
  }
  fs::path manPage() const { return home / ".local/share/man/man1/orvia-desktop-agent.1"; }
  fs::path installedVersion() const {
    return installedExecutable().parent_path().parent_path() / "version.txt";
  }

  // Deletes the whole tree when the fixture is destroyed, which is after TearDown has killed the
  // agents running from it.
  QTemporaryDir root;
  fs::path home;
};

TEST_F(InstallScriptTest, InstallsTheBundleAndTheSchemeHandler) {
  ASSERT_EQ(install(), 0);
  EXPECT_TRUE(fs::exists(installedExecutable()));
  // The version file lies in Contents, two steps above the executable; equal texts show that the
  // copy comes from the bundle that was built.
  EXPECT_EQ(readFile(installedExecutable().parent_path().parent_path() / "version.txt"),
            readFile(fs::path(VIS_AGENT_EXECUTABLE).parent_path().parent_path() / "version.txt"));
  EXPECT_TRUE(fs::exists(installedExecutable().parent_path().parent_path() / "Resources" /
                         "Varn Icon20.png"));

  std::string text = readFile(entry());
  EXPECT_NE(text.find("MimeType=x-scheme-handler/varnorvia;"), std::string::npos) << text;
  // The bundle's path holds blanks; the entry starts the agent through a path without any.
  EXPECT_NE(text.find("Exec=" + launcher().string() + " %u\n"), std::string::npos) << text;
  // canonical() resolves links on both sides, so this holds only if the launcher really ends at
  // the installed binary.
  EXPECT_EQ(fs::canonical(launcher()), fs::canonical(installedExecutable()));

  QString handler;
  // The query runs with the redirected home too, so it reads the default registered there and not
  // the one of the account running the tests.
  ASSERT_EQ(run("xdg-mime", {"query", "default", "x-scheme-handler/varnorvia"}, &handler), 0);
  EXPECT_EQ(handler.trimmed(), "com.VarnInternationalSoftware.OrviaDesktopAgent.desktop");

  // Installing again replaces the copy in place.
  EXPECT_EQ(install(), 0);
  EXPECT_TRUE(fs::exists(installedExecutable()));
}

TEST_F(InstallScriptTest, AVarnOrviaLinkStartsTheInstalledAgentWithTheURI) {
  ASSERT_EQ(install(), 0);
  // A zero exit only says that gio could launch the handler. The agent works on by itself, so its
  // log is polled for the message.
  ASSERT_EQ(run("gio", {"open", "varnorvia://Command/QuickTest"}), 0);
  ASSERT_TRUE(waitFor([&] {
    return readFile(log()).find("Test message received from a webpage or during installation") !=
           std::string::npos;
  }));
  // The logged path shows that the installed copy answered, not the one in the build folder.
  EXPECT_NE(readFile(log()).find(
                "Running from: " +
                installedExecutable().parent_path().parent_path().parent_path().string()),
            std::string::npos);

  // The next link reaches the running agent instead of starting another.
  ASSERT_EQ(run("gio", {"open", "varnorvia://Command/Nothing"}), 0);
  ASSERT_TRUE(waitFor([&] {
    return readFile(log()).find("No valid pre-parse command found") != std::string::npos;
  }));
  // The later start ends once the running agent has taken its URI.
  ASSERT_TRUE(waitFor([&] { return processesRunning(installedExecutable()).size() == 1; }));
  auto agents = processesRunning(installedExecutable());
  ::kill(agents[0], SIGTERM);
  // The signal is only a request, so the log is polled until the agent has written its closing
  // line.
  EXPECT_TRUE(waitFor(
      [&] { return readFile(log()).find("* APPLICATION EXITING *") != std::string::npos; }));
}

// The entry's Exec line must survive the characters a home folder's name may hold.
TEST_F(InstallScriptTest, TheLinkStartsTheAgentFromAHomeWithSpecialCharacters) {
  // Between them the two names hold blanks, both kinds of quotes, a dollar sign, backticks and a
  // backslash, which have a meaning in a shell or in an Exec line. Anything expanded or unescaped
  // on the way would lead to a different path.
  for (const char* name : {"Ann's \"own\" files", "cost $HOME `id` \\share"}) {
    home = fs::path(root.path().toStdString()) / name;
    fs::create_directories(home);
    ASSERT_EQ(install(), 0) << name;
    ASSERT_EQ(run("gio", {"open", "varnorvia://Command/QuickTest"}), 0) << name;
    // A miss is recorded without leaving the loop, so the agent is still killed and the second
    // name is still tried.
    EXPECT_TRUE(waitFor([&] {
      return readFile(log()).find("Test message received from a webpage or during installation") !=
             std::string::npos;
    })) << name
        << "\n"
        << readFile(entry());
    for (pid_t pid : processesRunning(installedExecutable())) ::kill(pid, SIGKILL);
    // The next home's agent must not hand its URI to this one.
    ASSERT_TRUE(waitFor([&] { return processesRunning(installedExecutable()).empty(); }));
  }
}

// The name becomes part of the test's name, so it must be unique and made of letters and digits;
// homeName is the folder created below the temporary root.
struct LinkCase {
  std::string name;
  std::string opener;  // "gio" or "xdg-open"
  std::string homeName;
};

// GoogleTest finds this overload through the namespace of LinkCase, so it has to stay beside the
// type. A case prints as "gio in ann".
void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.opener << " in " << c.homeName;
}

class InstallScriptLinkTest : public InstallScriptTest,
                              public ::testing::WithParamInterface<LinkCase> {
 protected:
  // Starts the opener without waiting: xdg-open runs the entry's program in the foreground and
  // only returns once that program has ended, which for the first agent is at its exit.
  std::unique_ptr<QProcess> open(const std::string& uri) {
    // The caller owns the process. QProcess kills a program that is still running when it is
    // destroyed, so the first opener must be kept until its agent has exited.
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = environment();
    if (GetParam().opener == "xdg-open") {
      // xdg-open asks for a display before it looks for a scheme handler; no server serves this
      // one, and the agent then runs without a display like everywhere else in these tests.
      env.insert("DISPLAY", ":987654");
      env.insert("QT_QPA_PLATFORM", "offscreen");
      // Where xdg-open finds no handler it tries browsers; this one only fails.
      env.insert("BROWSER", "false");
    }
    process->setProcessEnvironment(env);
    if (GetParam().opener == "gio") {
      process->start("gio", {"open", QString::fromStdString(uri)});
    } else {
      process->start("xdg-open", {QString::fromStdString(uri)});
    }
    // The result is not reported here; an opener that failed to start shows up when the awaited
    // log text never comes.
    process->waitForStarted(10000);
    return process;
  }
  // Reads the log afresh on each try because the agent is still writing it; false means the text
  // had not appeared when the wait ran out.
  bool logHas(const std::string& text) {
    return waitFor([&] { return readFile(log()).find(text) != std::string::npos; });
  }
};

TEST_P(InstallScriptLinkTest, TheLinkReachesTheAgentWithoutADesktopEnvironment) {
  // Replaces the home made by SetUp before anything is installed, so every path helper below
  // refers to the case's own folder.
  home = fs::path(root.path().toStdString()) / GetParam().homeName;
  fs::create_directories(home);
  ASSERT_EQ(install(), 0);

  auto first = open("varnorvia://Command/QuickTest");
  ASSERT_TRUE(logHas("Test message received from a webpage or during installation"))
      << readFile(entry()) << first->readAllStandardError().toStdString();
  EXPECT_TRUE(logHas("Running from: " +
                     installedExecutable().parent_path().parent_path().parent_path().string()));

  // The next link reaches the running agent, and its opener ends once the URI is handed over.
  auto second = open("varnorvia://Command/Nothing");
  // Unlike the first opener this one has to end while the agent is still running, which shows that
  // its URI was handed over.
  ASSERT_TRUE(second->waitForFinished(30000));
  EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
  ASSERT_TRUE(logHas("No valid pre-parse command found"));
  ASSERT_TRUE(waitFor([&] { return processesRunning(installedExecutable()).size() == 1; }));

  ::kill(processesRunning(installedExecutable())[0], SIGTERM);
  EXPECT_TRUE(logHas("* APPLICATION EXITING *"));
  // With xdg-open the first opener can return only now that the agent has ended, and the exit code
  // checked next shows an orderly end instead of a crash.
  EXPECT_TRUE(first->waitForFinished(30000));
  EXPECT_EQ(first->exitCode(), 0) << first->readAllStandardError().toStdString();
}

// xdg-open of xdg-utils 1.1 splits its list of data folders at blanks, so without a desktop
// environment it finds no desktop entry below a home whose path holds one; gio does.
INSTANTIATE_TEST_SUITE_P(
    Openers, InstallScriptLinkTest,
    ::testing::Values(LinkCase{"XdgOpen", "xdg-open", "ann"}, LinkCase{"Gio", "gio", "ann"},
                      LinkCase{"GioInAHomeWithBlanks", "gio", "Ann Smith"},
                      LinkCase{"GioInAHomeWithBlanksAndQuotes", "gio", "Ann's \"own\" files"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

TEST_F(InstallScriptTest, UninstallRemovesBundleEntryAndHandler) {
  ASSERT_EQ(install(), 0);
  ASSERT_EQ(install({"--uninstall"}), 0);
  EXPECT_FALSE(fs::exists(installedExecutable().parent_path().parent_path().parent_path()));
  EXPECT_FALSE(fs::exists(entry()));
  // exists() follows links and would also be false for a link left dangling after the bundle is
  // gone; is_symlink() looks at the link itself.
  EXPECT_FALSE(fs::is_symlink(launcher()));
  QString handler;
  // The exit code is not checked, as having no default handler is the expected state; the empty
  // answer is what counts.
  run("xdg-mime", {"query", "default", "x-scheme-handler/varnorvia"}, &handler);
  EXPECT_EQ(handler.trimmed(), "");
}

TEST_F(InstallScriptTest, InstallsTheManPageAndUninstallRemovesIt) {
  ASSERT_EQ(install(), 0);
  EXPECT_NE(readFile(manPage()).find(".TH ORVIA-DESKTOP-AGENT 1"), std::string::npos);
  // Runs without --bundle: uninstalling needs no built agent.
  ASSERT_EQ(script({"--uninstall"}), 0);
  EXPECT_FALSE(fs::exists(manPage()));
}

// A running agent is asked to quit through its single-instance channel before its bundle goes.
TEST_F(InstallScriptTest, UninstallQuitsTheRunningAgentFirst) {
  ASSERT_EQ(install(), 0);
  ASSERT_EQ(run("gio", {"open", "varnorvia://Command/QuickTest"}), 0);
  // Waiting for the message makes sure the agent is up and listening; an uninstall started earlier
  // might find nothing to quit.
  ASSERT_TRUE(waitFor([&] {
    return readFile(log()).find("Test message received from a webpage or during installation") !=
           std::string::npos;
  }));
  ASSERT_EQ(processesRunning(installedExecutable()).size(), 1u);
  QString output;
  ASSERT_EQ(script({"--uninstall"}, &output), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("The Orvia Desktop Agent has quit")) << output.toStdString();
  EXPECT_TRUE(processesRunning(installedExecutable()).empty());
  // Once its file is removed, a process is listed in /proc with this suffix. The check above would
  // miss an agent that outlived its bundle, and this one finds it.
  EXPECT_TRUE(processesRunning(installedExecutable().string() + " (deleted)").empty());
  // The log is still there because uninstalling without --purge keeps the agent's data. Its two
  // lines show that the agent quit in the ordinary way and was not killed.
  std::string text = readFile(log());
  EXPECT_NE(text.find("The user chose to quit the application."), std::string::npos) << text;
  EXPECT_NE(text.find("* APPLICATION EXITING *"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(installedExecutable()));
}

// Without --purge the agent's data and the edits it has not uploaded yet stay; --purge lists
// each thing it removes and removes exactly those.
TEST_F(InstallScriptTest, PurgeRemovesTheDataAndApprovedServersItNames) {
  const fs::path kept = agentData() / "Unsaved Documents" / "job-1" / "Report (ODA-0001).txt";
  // Two steps up from the list is the vendor's folder, so this file sits beside the agent's own
  // configuration folder and must survive the purge.
  const fs::path otherConfig = approvedServers().parent_path().parent_path() / "other-program";
  auto makeData = [&] {
    vistest::writeFile(kept, "an edit not uploaded yet");
    vistest::writeFile(agentData() / "Logs/log.txt", "log\n");
    vistest::writeFile(agentData() / "Jobs/job-1/data.json", "{}");
    vistest::writeFile(agentData() / "Downloads/x/file", "x");
    vistest::writeFile(approvedServers(), "https://orvia.example:443\n");
    vistest::writeFile(otherConfig, "not ours");
  };
  ASSERT_EQ(install(), 0);
  makeData();
  QString output;
  ASSERT_EQ(script({"--uninstall"}, &output), 0);
  EXPECT_EQ(readFile(kept), "an edit not uploaded yet");
  EXPECT_TRUE(fs::exists(approvedServers()));
  EXPECT_TRUE(fs::exists(agentData() / "Jobs/job-1/data.json"));
  EXPECT_TRUE(output.contains("Kept 1 file(s) of edits not yet uploaded")) << output.toStdString();

  // The data is not written again, so the purge finds just what the plain uninstall left,
  // including the edit it has to count.
  ASSERT_EQ(install(), 0);
  ASSERT_EQ(script({"--uninstall", "--purge"}, &output), 0);
  for (const fs::path& removed : {agentData(), approvedServers()}) {
    // The leading blanks and the line end make the match cover a whole line; a deeper path that
    // merely begins with this one would not pass.
    EXPECT_TRUE(output.contains(QString::fromStdString("  " + removed.string() + "\n")))
        << removed << "\n"
        << output.toStdString();
    EXPECT_FALSE(fs::exists(removed)) << removed;
  }
  EXPECT_TRUE(output.contains("1 file(s) of edits not yet uploaded")) << output.toStdString();
  EXPECT_EQ(readFile(otherConfig), "not ours");
  // This file holds the defaults for other programs as well, so it stays although the agent's
  // handler is gone.
  EXPECT_TRUE(fs::exists(home / ".config/mimeapps.list"));
}

TEST_F(InstallScriptTest, PurgeWithoutUninstallIsRefused) {
  ASSERT_EQ(install(), 0);
  vistest::writeFile(approvedServers(), "https://orvia.example:443\n");
  // Exit code 2 marks a wrong combination of options, as opposed to the 1 of an installation that
  // fails; nothing may have been removed by then.
  EXPECT_EQ(script({"--purge"}), 2);
  EXPECT_TRUE(fs::exists(approvedServers()));
  EXPECT_TRUE(fs::exists(installedExecutable()));
}

TEST_F(InstallScriptTest, AutostartIsSwitchedOnAndOff) {
  ASSERT_EQ(install({"--autostart"}), 0);
  std::string text = readFile(autostartEntry());
  // The line ends right after the launcher, without the %u of the link handler's entry, because a
  // start at login has no URI to pass.
  EXPECT_NE(text.find("Exec=" + launcher().string() + "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Type=Application\n"), std::string::npos) << text;
  ASSERT_EQ(script({"--no-autostart"}), 0);
  EXPECT_FALSE(fs::exists(autostartEntry()));
  EXPECT_TRUE(fs::exists(installedExecutable()));
  // Switched on once more so that the uninstall below has an autostart entry to remove.
  ASSERT_EQ(install({"--autostart"}), 0);
  ASSERT_EQ(script({"--uninstall"}), 0);
  EXPECT_FALSE(fs::exists(autostartEntry()));
}

// Packages are installed only when both bundles' signatures check out against the key given or
// the installed agent's update key.
class InstallPackageTest : public InstallScriptTest {
 protected:
  // The base makes the home first. Keys and packages lie beside it under the temporary root, so
  // installing and uninstalling do not touch them.
  void SetUp() override {
    InstallScriptTest::SetUp();
    keys = fs::path(root.path().toStdString()) / "keys";
    packages = fs::path(root.path().toStdString()) / "packages";
    fs::create_directories(keys);
  }
  // The packaging script is told the build folder, which is two steps above the built bundle.
  QProcessEnvironment packagingEnvironment() const {
    QProcessEnvironment env = environment();
    env.insert("VIS_BUILD_DIR",
               QString::fromStdString(builtBundle().parent_path().parent_path().string()));
    return env;
  }
  // Returns what the script printed, without the surrounding blanks, which for a build is the
  // package's path. A timeout or a nonzero exit gives an empty string, so callers have to check
  // for that before using the path.
  std::string packaging(const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(packagingEnvironment());
    process.start(VIS_SOURCE_DIR "/scripts/package", arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) return {};
    return process.readAllStandardOutput().trimmed().toStdString();
  }
  // Returns the path of the private key even if the script failed; the public half is expected
  // beside it, as ours.key.pub for ours.key.
  fs::path newKey(const std::string& name) {
    fs::path key = keys / name;
    packaging({"--new-key", QString::fromStdString(key.string())});
    return key;
  }
  fs::path package(const std::string& version, const fs::path& key) {
    return packaging({QString::fromStdString(version), QString::fromStdString(key.string()),
                      QString::fromStdString(packages.string())});
  }
  // Only the public half is handed over. Without a key the script gets just the package and has to
  // use the key of the installed agent.
  int installPackage(const fs::path& package, const std::optional<fs::path>& key,
                     QString* errors = nullptr) {
    QStringList arguments;
    if (key) arguments << "--key" << QString::fromStdString(key->string() + ".pub");
    arguments << QString::fromStdString(package.string());
    QString output;
    return script(arguments, &output, errors);
  }

  fs::path keys;
  fs::path packages;
};

TEST_F(InstallPackageTest, OnlyAPackageSignedWithTheTrustedKeyIsInstalled) {
  const fs::path ours = newKey("ours.key");
  const fs::path other = newKey("other.key");
  ASSERT_TRUE(fs::exists(ours.string() + ".pub"));
  const fs::path first = package("1.0.1", ours);
  const fs::path foreign = package("1.0.2", other);
  const fs::path next = package("1.0.3", ours);
  // Failed packaging is caught here; otherwise an empty path would be refused too, and the checks
  // below would pass for the wrong reason.
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(foreign.empty());
  ASSERT_FALSE(next.empty());

  // Nothing installed yet and no key given: nothing to check against.
  QString errors;
  EXPECT_EQ(installPackage(first, std::nullopt, &errors), 1);
  EXPECT_TRUE(errors.contains("no key to check")) << errors.toStdString();
  EXPECT_FALSE(fs::exists(installedExecutable()));
  // The wrong key given.
  EXPECT_EQ(installPackage(first, other, &errors), 1);
  EXPECT_TRUE(errors.contains("does not check out")) << errors.toStdString();
  EXPECT_FALSE(fs::exists(installedExecutable()));

  ASSERT_EQ(installPackage(first, ours), 0);
  EXPECT_EQ(readFile(installedVersion()), "1.0.1");
  // Later packages are checked against the installed agent's key.
  EXPECT_EQ(installPackage(foreign, std::nullopt, &errors), 1);
  EXPECT_TRUE(errors.contains("does not check out")) << errors.toStdString();
  EXPECT_EQ(readFile(installedVersion()), "1.0.1");
  ASSERT_EQ(installPackage(next, std::nullopt), 0);
  EXPECT_EQ(readFile(installedVersion()), "1.0.3");
}

TEST_F(InstallPackageTest, APackageChangedAfterSigningIsRefused) {
  const fs::path ours = newKey("ours.key");
  const fs::path signedPackage = package("1.0.1", ours);
  ASSERT_FALSE(signedPackage.empty());
  const fs::path repack = fs::path(root.path().toStdString()) / "repack";
  fs::create_directories(repack);
  ASSERT_EQ(run("tar", {"-xzf", QString::fromStdString(signedPackage.string()), "-C",
                        QString::fromStdString(repack.string())}),
            0);
  // Each round changes one of the two bundles and leaves the other as signed, so checking the
  // signature of only one of them would let a round through.
  for (const char* app : {"Orvia Desktop Agent.app", "Installer.app"}) {
    fs::path changed = repack / app / "Contents" / "changed-after-signing";
    vistest::writeFile(changed, "x");
    const fs::path tampered = packages / (std::string("tampered ") + app + ".dmg");
    ASSERT_EQ(run("tar", {"-C", QString::fromStdString(repack.string()), "-czf",
                          QString::fromStdString(tampered.string()), "Orvia Desktop Agent.app",
                          "Installer.app"}),
              0);
    // Takes the change back before the next round, which must differ from the signed package in
    // the other bundle alone.
    fs::remove(changed);
    QString errors;
    EXPECT_EQ(installPackage(tampered, ours, &errors), 1) << app;
    // The package's check refuses it before anything of it is unpacked.
    EXPECT_TRUE(errors.contains("does not check out")) << app << ": " << errors.toStdString();
    EXPECT_FALSE(fs::exists(installedExecutable())) << app;
  }
}

TEST_F(InstallScriptTest, AMissingBundleIsAClearError) {
  QProcess process;
  process.setProcessEnvironment(environment());
  // install() names the built bundle in every call, so the script is started directly with a path
  // that does not exist. The missing desktop entry checked at the end shows that it stopped before
  // registering anything.
  process.start(VIS_SOURCE_DIR "/scripts/install", {"--bundle", root.path() + "/nothing.app"});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_TRUE(process.readAllStandardError().contains("no built agent"));
  EXPECT_FALSE(fs::exists(entry()));
}

}  // namespace
