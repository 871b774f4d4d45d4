// scripts/demo in a fresh home, as a new user runs it: while it runs the built agent handles
// varnorvia:// (no handler is installed), and at Ctrl-C the previous default and the approved
// servers are as they were, even when the demo's output went through a pipe that Ctrl-C closed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <string>

#include "ShellTestSupport.h"
#include "support/VISTestFiles.h"
#include "support/VISWaitFor.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using vistest::readFile;
using vistest::waitFor;

constexpr const char* kDemoEntry = "com.VarnInternationalSoftware.OrviaDesktopAgent.Demo.desktop";

class DemoScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shellTestApplication();
    home = fs::path(root.path().toStdString()) / "home";
    fs::create_directories(home);
    fs::create_directories(root.path().toStdString() + "/runtime");
    fs::create_directories(root.path().toStdString() + "/tmp");
    fs::permissions(root.path().toStdString() + "/runtime", fs::perms::owner_all);
  }
  void TearDown() override {
    if (demo.state() != QProcess::NotRunning) {
      ::kill(static_cast<pid_t>(demo.processId()), SIGTERM);
      if (!demo.waitForFinished(30000)) demo.kill();
    }
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home.string()));
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
                             "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                             "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "VIS_DEMO_PORT"}) {
      env.remove(name);
    }
    env.insert("XDG_RUNTIME_DIR", root.path() + "/runtime");
    env.insert("TMPDIR", root.path() + "/tmp");
    env.insert("VIS_BUILD_DIR", VIS_BINARY_DIR);
    env.insert("VIS_DEMO_SKIP_BUILD", "1");
    env.insert("VIS_DEMO_NO_BROWSER", "1");
    return env;
  }
  int run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished(5000);
      return -1;
    }
    if (output) *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return process.exitCode();
  }
  QString handler() {
    QString value;
    run("xdg-mime", {"query", "default", "x-scheme-handler/varnorvia"}, &value);
    return value;
  }

  // Starts the demo and reads its output until it says how to stop it.
  bool start(const QStringList& arguments = {}) {
    demo.setProcessEnvironment(environment());
    // A terminal's shell starts the demo with Ctrl-C's signal handled by default; a test run
    // from a background job would hand it on ignored, and a shell cannot trap what it inherits
    // ignored.
    demo.setChildProcessModifier([] { ::signal(SIGINT, SIG_DFL); });
    demo.start(VIS_SOURCE_DIR "/scripts/demo", arguments);
    if (!demo.waitForStarted(10000)) return false;
    return waitFor(
        [&] {
          demo.waitForReadyRead(50);
          output += QString::fromUtf8(demo.readAllStandardOutput());
          return output.contains("Press Ctrl-C to stop the demo");
        },
        120s);
  }
  // Ctrl-C in the demo's terminal; its exit status.
  int interrupt() {
    ::kill(static_cast<pid_t>(demo.processId()), SIGINT);
    if (!demo.waitForFinished(60000)) return -1;
    output += QString::fromUtf8(demo.readAllStandardOutput());
    errors += QString::fromUtf8(demo.readAllStandardError());
    return demo.exitStatus() == QProcess::NormalExit ? demo.exitCode() : -2;
  }
  QString shown(const char* label) const {
    QRegularExpression line(QString("%1 *: ([^\n]*)").arg(label));
    auto match = line.match(output);
    return match.hasMatch() ? match.captured(1) : QString();
  }
  fs::path workFolder() const {
    // "Demo library    : WORK/library/documents (uploads go to ...)"
    std::string library = shown("Demo library").section(' ', 0, 0).toStdString();
    return fs::path(library).parent_path().parent_path();
  }
  fs::path approvedServers() const {
    return home / ".config/Varn International Software/Orvia Desktop Agent/trusted-servers";
  }
  fs::path mimeapps() const { return home / ".config/mimeapps.list"; }
  fs::path agentLog() const {
    return home / ".local/share/Varn International Software/Orvia Desktop Agent/Logs/log.txt";
  }
  std::string origin() const {
    // "Demo server     : ORIGIN/orvia/automationmanager"
    QString server = shown("Demo server");
    return server.left(server.indexOf("/orvia/")).toStdString();
  }

  QTemporaryDir root;
  fs::path home;
  QProcess demo;
  QString output;
  QString errors;
};

struct HandlerCase {
  std::string name;
  std::string mimeapps;  // the user's list before the demo ("" for none)
  std::string approved;  // the approved servers before the demo ("" for no file)
};

void PrintTo(const HandlerCase& c, std::ostream* os) {
  *os << c.name;
}

class DemoHandlerTest : public DemoScriptTest, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(DemoHandlerTest, TheBuiltAgentHandlesTheSchemeForTheRunAndThePreviousStateComesBack) {
  const HandlerCase& before = GetParam();
  if (!before.mimeapps.empty()) vistest::writeFile(mimeapps(), before.mimeapps);
  if (!before.approved.empty()) vistest::writeFile(approvedServers(), before.approved);

  ASSERT_TRUE(start()) << output.toStdString() << demo.readAllStandardError().toStdString();
  EXPECT_EQ(handler(), kDemoEntry);
  EXPECT_TRUE(output.contains("the built agent handles varnorvia://")) << output.toStdString();
  EXPECT_NE(readFile(approvedServers()).find(origin() + "\n"), std::string::npos);
  // A link the page opens reaches the agent the demo started.
  ASSERT_EQ(run("gio", {"open", "varnorvia://Command/QuickTest"}), 0);
  EXPECT_TRUE(waitFor([&] {
    return readFile(agentLog())
               .find("Test message received from a webpage or during installation") !=
           std::string::npos;
  })) << readFile(agentLog());

  ASSERT_EQ(interrupt(), 0) << errors.toStdString();
  EXPECT_FALSE(fs::exists(home / ".local/share/applications" / kDemoEntry));
  EXPECT_EQ(handler(), "");
  if (before.mimeapps.empty()) {
    EXPECT_EQ(readFile(mimeapps()).find("varnorvia"), std::string::npos) << readFile(mimeapps());
  } else {
    EXPECT_NE(readFile(mimeapps()).find("x-scheme-handler/varnorvia=other-agent.desktop\n"),
              std::string::npos)
        << readFile(mimeapps());
  }
  if (before.approved.empty()) {
    EXPECT_FALSE(fs::exists(approvedServers())) << readFile(approvedServers());
  } else {
    EXPECT_EQ(readFile(approvedServers()), before.approved);
  }
  EXPECT_FALSE(fs::exists(workFolder())) << workFolder();
}

INSTANTIATE_TEST_SUITE_P(
    Homes, DemoHandlerTest,
    ::testing::Values(
        HandlerCase{"AFreshHome", "", ""},
        // A default naming a program that is no longer installed counts as none, and comes back.
        HandlerCase{"AStaleDefaultAndOtherServers",
                    "[Default Applications]\nx-scheme-handler/varnorvia=other-agent.desktop\n"
                    "text/plain=mousepad.desktop\n",
                    "https://orvia.example:443\n# the office\nhttp://127.0.0.1:8080\n"}),
    [](const ::testing::TestParamInfo<HandlerCase>& info) { return info.param.name; });

// With a handler installed the demo leaves it alone and starts no agent: the page's "Log in"
// starts it, and the demo says that this is what the agent waits for.
TEST_F(DemoScriptTest, AnInstalledHandlerIsLeftAloneAndTheLoginIsLeftToThePage) {
  vistest::writeFile(home / ".local/share/applications/other-agent.desktop",
                     "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n"
                     "MimeType=x-scheme-handler/varnorvia;\n");
  vistest::writeFile(mimeapps(),
                     "[Default Applications]\nx-scheme-handler/varnorvia=other-agent.desktop\n");
  ASSERT_TRUE(start()) << output.toStdString();
  EXPECT_EQ(handler(), "other-agent.desktop");
  EXPECT_TRUE(output.contains("varnorvia:// is handled by other-agent.desktop"))
      << output.toStdString();
  EXPECT_EQ(shown("Agent").toStdString(),
            "waits for the page's \"Log in\" link (the login reports its port to the page)");
  EXPECT_FALSE(fs::exists(agentLog()));
  ASSERT_EQ(interrupt(), 0) << errors.toStdString();
  EXPECT_EQ(handler(), "other-agent.desktop");
  EXPECT_FALSE(fs::exists(approvedServers()));
}

// Ctrl-C also ends whatever reads the demo's output (scripts/demo | tee demo.log): the demo still
// cleans up everything and says so where it can still be read.
TEST_F(DemoScriptTest, TheStoppingLinesAndTheCleanUpSurviveAClosedOutput) {
  // The demo's output is a pipe of the test's own, whose reader goes away as tee would.
  int pipe[2];
  ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
  const int writeEnd = pipe[1];
  demo.setProcessEnvironment(environment());
  demo.setChildProcessModifier([writeEnd] {
    ::signal(SIGINT, SIG_DFL);
    ::dup2(writeEnd, STDOUT_FILENO);
  });
  demo.start(VIS_SOURCE_DIR "/scripts/demo", QStringList{});
  ::close(writeEnd);
  ASSERT_TRUE(demo.waitForStarted(10000));
  ASSERT_TRUE(waitFor(
      [&] {
        pollfd readable{pipe[0], POLLIN, 0};
        char buffer[4096];
        if (::poll(&readable, 1, 50) > 0) {
          ssize_t count = ::read(pipe[0], buffer, sizeof buffer);
          if (count > 0) output += QString::fromUtf8(buffer, static_cast<int>(count));
        }
        return output.contains("Press Ctrl-C to stop the demo");
      },
      120s))
      << output.toStdString();
  const fs::path work = workFolder();
  ASSERT_TRUE(fs::exists(work)) << work;
  ::close(pipe[0]);
  ASSERT_EQ(interrupt(), 0) << errors.toStdString();
  EXPECT_TRUE(errors.contains("demo: stopping")) << errors.toStdString();
  EXPECT_TRUE(errors.contains("demo: the built agent no longer handles varnorvia://"))
      << errors.toStdString();
  EXPECT_TRUE(errors.contains("demo: removed the demo server")) << errors.toStdString();
  EXPECT_FALSE(fs::exists(work));
  EXPECT_FALSE(fs::exists(approvedServers()));
  EXPECT_EQ(handler(), "");
  EXPECT_NE(readFile(agentLog()).find("* APPLICATION EXITING *"), std::string::npos);
}

// The offered package and the settings that name it; the demo's agent (not installed in
// ~/Applications, so it does not take the update) reads them at its login.
TEST_F(DemoScriptTest, OfferServesThePackageAtTheNextLogin) {
  const fs::path package = fs::path(root.path().toStdString()) / "Orvia Desktop Agent 1.0.7.dmg";
  const fs::path stage = fs::path(root.path().toStdString()) / "stage";
  vistest::writeFile(stage / "Orvia Desktop Agent.app/Contents/version.txt", "1.0.7\n");
  vistest::writeFile(stage / "Installer.app/Contents/version.txt", "1.0.7\n");
  ASSERT_EQ(run("tar", {"-C", QString::fromStdString(stage.string()), "-czf",
                        QString::fromStdString(package.string()), "Orvia Desktop Agent.app",
                        "Installer.app"}),
            0);
  ASSERT_TRUE(start({"--offer", QString::fromStdString(package.string())})) << output.toStdString();
  EXPECT_TRUE(output.contains("offers Orvia Desktop Agent 1.0.7")) << output.toStdString();
  const fs::path offered =
      workFolder() / "library/resources/Resources/ODAInstallers/Orvia Desktop Agent 1.0.7.dmg";
  EXPECT_EQ(readFile(offered), readFile(package));
  std::string settings = readFile(workFolder() / "library/settings.json");
  EXPECT_NE(settings.find(R"("installerVersion":"1.0.7","majorVersion":1,"operationSystem":"MAC")"),
            std::string::npos)
      << settings;
  EXPECT_TRUE(waitFor([&] {
    return readFile(agentLog())
               .find("The application major version is compatible with this Orvia system.") !=
           std::string::npos;
  })) << readFile(agentLog());
  ASSERT_EQ(interrupt(), 0) << errors.toStdString();
}

TEST_F(DemoScriptTest, OfferRefusesWhatIsNoPackage) {
  const fs::path notAPackage = fs::path(root.path().toStdString()) / "notes.txt";
  vistest::writeFile(notAPackage, "not a package");
  QProcess refused;
  refused.setProcessEnvironment(environment());
  refused.start(VIS_SOURCE_DIR "/scripts/demo",
                {"--offer", QString::fromStdString(notAPackage.string())});
  ASSERT_TRUE(refused.waitForFinished(60000));
  EXPECT_EQ(refused.exitCode(), 1);
  EXPECT_TRUE(refused.readAllStandardError().contains("is no update package"));
  EXPECT_FALSE(fs::exists(approvedServers()));
}

}  // namespace
