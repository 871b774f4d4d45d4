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
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
    if (!linkError && exe == executable) found.push_back(std::stoi(name));
  }
  return found;
}

class InstallScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::path(root.path().toStdString()) / "home";
    fs::create_directories(home);
    fs::create_directories(root.path().toStdString() + "/runtime");
    fs::permissions(root.path().toStdString() + "/runtime", fs::perms::owner_all);
  }
  void TearDown() override {
    for (pid_t pid : processesRunning(installedExecutable())) ::kill(pid, SIGKILL);
  }

  // No desktop environment: xdg-open then reads the desktop entry itself.
  static void removeDesktopEnvironment(QProcessEnvironment* env) {
    for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION",
                             "KDE_FULL_SESSION", "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID",
                             "MATE_DESKTOP_SESSION_ID", "LXQT_SESSION_CONFIG", "XDG_MENU_PREFIX"}) {
      env->remove(name);
    }
  }
  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.string()));
    env.remove("XDG_DATA_HOME");
    env.remove("XDG_CONFIG_HOME");
    env.remove("XDG_DATA_DIRS");
    env.insert("XDG_RUNTIME_DIR", root.path() + "/runtime");
    // Headless: the agent needs neither a display nor a bus for this.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    removeDesktopEnvironment(&env);
    return env;
  }
  int run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) return -1;
    if (output) *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitCode();
  }
  int install(const QStringList& extra = {}) {
    fs::path executable = VIS_AGENT_EXECUTABLE;
    fs::path bundle = executable.parent_path().parent_path().parent_path();
    return run(VIS_SOURCE_DIR "/scripts/install",
               QStringList{"--bundle", QString::fromStdString(bundle.string())} + extra);
  }
  fs::path installedExecutable() const {
    return home / "Applications" / "Orvia Desktop Agent.app" / "Contents" / "MacOS" /
           "Orvia Desktop Agent";
  }
  fs::path launcher() const { return home / ".local/bin/orvia-desktop-agent"; }
  fs::path entry() const {
    return home /
           ".local/share/applications/com.VarnInternationalSoftware.OrviaDesktopAgent.desktop";
  }
  fs::path log() const {
    return home / ".local/share/Varn International Software/Orvia Desktop Agent/Logs/log.txt";
  }

  QTemporaryDir root;
  fs::path home;
};

TEST_F(InstallScriptTest, InstallsTheBundleAndTheSchemeHandler) {
  ASSERT_EQ(install(), 0);
  EXPECT_TRUE(fs::exists(installedExecutable()));
  EXPECT_EQ(readFile(installedExecutable().parent_path().parent_path() / "version.txt"),
            readFile(fs::path(VIS_AGENT_EXECUTABLE).parent_path().parent_path() / "version.txt"));
  EXPECT_TRUE(fs::exists(installedExecutable().parent_path().parent_path() / "Resources" /
                         "Varn Icon20.png"));

  std::string text = readFile(entry());
  EXPECT_NE(text.find("MimeType=x-scheme-handler/varnorvia;"), std::string::npos) << text;
  // The bundle's path holds blanks; the entry starts the agent through a path without any.
  EXPECT_NE(text.find("Exec=" + launcher().string() + " %u\n"), std::string::npos) << text;
  EXPECT_EQ(fs::canonical(launcher()), fs::canonical(installedExecutable()));

  QString handler;
  ASSERT_EQ(run("xdg-mime", {"query", "default", "x-scheme-handler/varnorvia"}, &handler), 0);
  EXPECT_EQ(handler.trimmed(), "com.VarnInternationalSoftware.OrviaDesktopAgent.desktop");

  // Installing again replaces the copy in place.
  EXPECT_EQ(install(), 0);
  EXPECT_TRUE(fs::exists(installedExecutable()));
}

TEST_F(InstallScriptTest, AVarnOrviaLinkStartsTheInstalledAgentWithTheURI) {
  ASSERT_EQ(install(), 0);
  ASSERT_EQ(run("gio", {"open", "varnorvia://Command/QuickTest"}), 0);
  ASSERT_TRUE(waitFor([&] {
    return readFile(log()).find("Test message received from a webpage or during installation") !=
           std::string::npos;
  }));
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
  EXPECT_TRUE(waitFor(
      [&] { return readFile(log()).find("* APPLICATION EXITING *") != std::string::npos; }));
}

// The entry's Exec line must survive the characters a home folder's name may hold.
TEST_F(InstallScriptTest, TheLinkStartsTheAgentFromAHomeWithSpecialCharacters) {
  for (const char* name : {"Ann's \"own\" files", "cost $HOME `id` \\share"}) {
    home = fs::path(root.path().toStdString()) / name;
    fs::create_directories(home);
    ASSERT_EQ(install(), 0) << name;
    ASSERT_EQ(run("gio", {"open", "varnorvia://Command/QuickTest"}), 0) << name;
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

struct LinkCase {
  std::string name;
  std::string opener;  // "gio" or "xdg-open"
  std::string homeName;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
  *os << c.opener << " in " << c.homeName;
}

class InstallScriptLinkTest : public InstallScriptTest,
                              public ::testing::WithParamInterface<LinkCase> {
 protected:
  // Starts the opener without waiting: xdg-open runs the entry's program in the foreground and
  // only returns once that program has ended, which for the first agent is at its exit.
  std::unique_ptr<QProcess> open(const std::string& uri) {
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
    process->waitForStarted(10000);
    return process;
  }
  bool logHas(const std::string& text) {
    return waitFor([&] { return readFile(log()).find(text) != std::string::npos; });
  }
};

TEST_P(InstallScriptLinkTest, TheLinkReachesTheAgentWithoutADesktopEnvironment) {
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
  ASSERT_TRUE(second->waitForFinished(30000));
  EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
  ASSERT_TRUE(logHas("No valid pre-parse command found"));
  ASSERT_TRUE(waitFor([&] { return processesRunning(installedExecutable()).size() == 1; }));

  ::kill(processesRunning(installedExecutable())[0], SIGTERM);
  EXPECT_TRUE(logHas("* APPLICATION EXITING *"));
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
  EXPECT_FALSE(fs::is_symlink(launcher()));
  QString handler;
  run("xdg-mime", {"query", "default", "x-scheme-handler/varnorvia"}, &handler);
  EXPECT_EQ(handler.trimmed(), "");
}

TEST_F(InstallScriptTest, AMissingBundleIsAClearError) {
  QProcess process;
  process.setProcessEnvironment(environment());
  process.start(VIS_SOURCE_DIR "/scripts/install", {"--bundle", root.path() + "/nothing.app"});
  ASSERT_TRUE(process.waitForFinished(60000));
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_TRUE(process.readAllStandardError().contains("no built agent"));
  EXPECT_FALSE(fs::exists(entry()));
}

}  // namespace
