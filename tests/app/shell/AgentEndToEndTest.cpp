// The built agent as a user's desktop runs it: a private X server and session bus (from
// scripts/with-desktop), a recording notification service, and a fresh home for every run.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ShellTestSupport.h"
#include "foundation/VISOrviaLocalization.h"
#include "support/VISPrivateXServer.h"
#include "support/VISStallingServer.h"
#include "support/VISTestFiles.h"
#include "support/VISWaitFor.h"

using namespace std::chrono_literals;

namespace {

// Read before any test runs: the widget tests change this process's environment.
const std::string kDisplay = [] {
  const char* display = std::getenv("DISPLAY");
  return std::string(display ? display : "");
}();

const char* kQuickTestText = "Test successful. The software is installed and functioning correctly";

// A login to a loopback port where no server listens: the agent starts its web service, cannot
// report the port and shows the connection failure as an error notification.
std::string loginURI(int userId) {
  return "varnorvia://Command/AM/Login?url=http%3A%2F%2F127.0.0.1%3A1%2Forvia"
         "&sessionId=c2VjcmV0LXNlc3Npb24=&userId=" +
         std::to_string(userId) + "&domainId=2&domainProfileId=3&languageId=1";
}

using vistest::readFile;
using vistest::waitFor;

// One request on a new connection to a loopback port; the whole answer, or none when it did not
// come within the time.
std::optional<std::string> httpExchange(int port, const std::string& request,
                                        std::chrono::milliseconds timeout = 10s) {
  int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::send(sock, request.data(), request.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(request.size())) {
    ::close(sock);
    return std::nullopt;
  }
  std::string answer;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fd{sock, POLLIN, 0};
    if (::poll(&fd, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t count = ::recv(sock, buffer, sizeof buffer, 0);
    if (count <= 0) {
      ::close(sock);
      return answer;
    }
    answer.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(sock);
  return std::nullopt;
}

std::string loginURIFor(const std::string& origin, const std::string& session, int userId) {
  std::string url =
      QUrl::toPercentEncoding(QString::fromStdString(origin + "/orvia/automationmanager"))
          .toStdString();
  std::string encoded = QByteArray::fromStdString(session).toBase64().toStdString();
  return "varnorvia://Command/AM/Login?url=" + url + "&sessionId=" + encoded +
         "&userId=" + std::to_string(userId) + "&domainId=7&domainProfileId=1&languageId=1";
}

// The first line a started program writes (an address or a port), without its line break; none
// when it wrote no whole line in time.
std::optional<std::string> firstLine(QProcess& process) {
  std::string text;
  bool whole = waitFor([&] {
    process.waitForReadyRead(50);
    text += process.readAllStandardOutput().toStdString();
    return text.find('\n') != std::string::npos;
  });
  if (!whole) return std::nullopt;
  text.resize(text.find('\n'));
  return text;
}

class AgentRun {
 public:
  explicit AgentRun(bool desktop) : desktop_(desktop) {
    for (const char* folder : {"home", "data", "config", "runtime"}) {
      QDir(root_.path()).mkpath(folder);
    }
    QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  ~AgentRun() {
    for (auto* process : {agent_.get(), service_.get(), bus_.get(), server_.get()}) {
      if (process && process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
      }
    }
    expectNoSessionIdInTheRunsFiles();
  }

  QString path(const char* folder) const { return root_.path() + "/" + folder; }
  std::filesystem::path logFile() const {
    return std::filesystem::path(path("data").toStdString()) / "Varn International Software" /
           "Orvia Desktop Agent" / "Logs" / "log.txt";
  }
  std::string log() const { return readFile(logFile()); }
  bool waitForLog(const std::string& text, std::chrono::milliseconds timeout = 20s) const {
    return waitFor([&] { return log().find(text) != std::string::npos; }, timeout);
  }

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", path("home"));
    env.insert("XDG_DATA_HOME", path("data"));
    env.insert("XDG_CONFIG_HOME", path("config"));
    // No administrator's list of the machine applies.
    env.insert("XDG_CONFIG_DIRS", path("xdg"));
    env.insert("XDG_RUNTIME_DIR", path("runtime"));
    env.remove("QT_QPA_PLATFORM");
    env.remove("WAYLAND_DISPLAY");
    if (desktop_) {
      env.insert("DISPLAY", QString::fromStdString(display()));
      env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(busAddress_));
    } else {
      env.remove("DISPLAY");
      env.remove("DBUS_SESSION_BUS_ADDRESS");
    }
    for (const auto& [name, value] : extraEnvironment_) env.insert(name, value);
    return env;
  }
  std::filesystem::path approvedServersFile() const {
    return std::filesystem::path(path("config").toStdString()) /
           "Varn International Software/Orvia Desktop Agent/trusted-servers";
  }
  // The user has approved the server (the file the agent reads before any login).
  void approveServer(const std::string& origin) const {
    std::filesystem::create_directories(approvedServersFile().parent_path());
    std::ofstream(approvedServersFile(), std::ios::app) << origin << "\n";
  }
  void setEnvironmentValue(const QString& name, const QString& value) {
    extraEnvironment_.emplace_back(name, value);
  }

  // A session bus of this run's own: other tests on the desktop's bus may hold the
  // notification service's name.
  void startSessionBus() {
    bus_ = std::make_unique<QProcess>();
    bus_->start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus_->waitForStarted(10000));
    auto address = firstLine(*bus_);
    ASSERT_TRUE(address.has_value());
    busAddress_ = *address;
  }

  // An X server of this run's own: windows that other tests map on the shared display take the
  // input focus, and keys typed for this run's windows would go to theirs.
  void startPrivateDisplay() {
    display_ = std::make_unique<vistest::PrivateXServer>();
    ASSERT_FALSE(display_->display().empty()) << "Xvfb did not start";
    displayName_ = display_->display();
  }
  const std::string& display() const { return displayName_.empty() ? kDisplay : displayName_; }
  // The run's session bus and a notification service on it (withActions false: one whose
  // notifications show no buttons).
  void startBusAndNotifications(bool withActions = true) {
    startSessionBus();
    if (::testing::Test::HasFatalFailure()) return;
    startNotificationService(withActions);
  }

  // withActions false: a service whose notifications show no buttons.
  void startNotificationService(bool withActions = true) {
    service_ = std::make_unique<QProcess>();
    service_->setProcessEnvironment(environment());
    QStringList arguments = {"--log", path("notifications.jsonl")};
    if (!withActions) arguments << "--no-actions";
    service_->start(VIS_TEST_NOTIFICATION_SERVICE, arguments);
    ASSERT_TRUE(service_->waitForStarted(10000));
    ASSERT_TRUE(waitFor([&] {
      return readFile(path("notifications.jsonl").toStdString()).find("\"ready\"") !=
             std::string::npos;
    }));
  }
  std::vector<nlohmann::json> notifications(const std::string& method) const {
    std::vector<nlohmann::json> calls;
    std::istringstream lines(readFile(path("notifications.jsonl").toStdString()));
    std::string line;
    while (std::getline(lines, line)) {
      auto call = nlohmann::json::parse(line, nullptr, false);
      if (!call.is_discarded() && call.value("method", "") == method) calls.push_back(call);
    }
    return calls;
  }
  std::vector<nlohmann::json> notified(const std::string& body) const {
    std::vector<nlohmann::json> calls;
    for (auto& call : notifications("Notify")) {
      if (call.value("body", "") == body) calls.push_back(call);
    }
    return calls;
  }
  std::optional<long> closedAt(long id, long after) const {
    for (auto& call : notifications("CloseNotification")) {
      if (call.value("id", -1L) == id && call.value("time_ms", 0L) >= after) {
        return call.value("time_ms", 0L);
      }
    }
    return std::nullopt;
  }

  void startAgent(const QStringList& arguments) {
    noteSessions(arguments);
    agent_ = std::make_unique<QProcess>();
    agent_->setProcessEnvironment(environment());
    agent_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    agent_->start(VIS_AGENT_EXECUTABLE, arguments);
    ASSERT_TRUE(agent_->waitForStarted(10000));
  }
  // A later start: it must hand its argument over and end with status 0.
  int startAgain(const QStringList& arguments) {
    noteSessions(arguments);
    QProcess later;
    later.setProcessEnvironment(environment());
    later.start(VIS_AGENT_EXECUTABLE, arguments);
    if (!later.waitForFinished(20000)) return -1;
    return later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -2;
  }
  bool agentRunning() const { return agent_ && agent_->state() == QProcess::Running; }
  // The agent's exit status once it has ended by itself; -1 while it still runs.
  int waitForAgentEnd(int milliseconds = 20000) {
    if (!agent_->waitForFinished(milliseconds)) return -1;
    return agent_->exitStatus() == QProcess::NormalExit ? agent_->exitCode() : -2;
  }
#ifdef VIS_FAKE_ORVIA_SERVER
  // The fake Orvia server with the library in the folder "server" (empty unless the test put
  // files there); its origin.
  std::string startFakeServer() {
    QDir(path("")).mkpath("server");
    server_ = std::make_unique<QProcess>();
    server_->start(VIS_FAKE_ORVIA_SERVER, {"--root", path("server"), "--port", "0"});
    if (!server_->waitForStarted(10000)) return {};
    auto port = firstLine(*server_);
    return port ? "http://127.0.0.1:" + *port : std::string();
  }
  // The fake Orvia server and a server that accepts connections and never answers, both
  // approved; the fake server's origin, as startFakeServer gives it.
  std::string startFakeAndStuckServers() {
    stuck_ = std::make_unique<vistest::VISStallingServer>();
    std::string origin = startFakeServer();
    approveServer(origin);
    approveServer(stuck_->origin());
    return origin;
  }
  vistest::VISStallingServer& stuckServer() {
    return *stuck_;
  }
#endif
  // The port the agent's web service reported in its log (the last one), 0 before any.
  int reportedPort() const {
    const std::string marker = "Notify Orvia that we are listening on port ";
    std::string text = log();
    auto at = text.rfind(marker);
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + marker.size());
  }
  // SIGTERM; the time until the agent has ended, none when it is still running after `limit`.
  std::optional<std::chrono::milliseconds> timeToTerminate(std::chrono::milliseconds limit) {
    auto start = std::chrono::steady_clock::now();
    ::kill(static_cast<pid_t>(agent_->processId()), SIGTERM);
    if (!agent_->waitForFinished(static_cast<int>(limit.count()))) return std::nullopt;
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }
  // SIGTERM, as the session's end or `kill` sends it.
  int terminateAgent(int signalNumber = SIGTERM) {
    ::kill(static_cast<pid_t>(agent_->processId()), signalNumber);
    if (!agent_->waitForFinished(20000)) return -1;
    return agent_->exitStatus() == QProcess::NormalExit ? agent_->exitCode() : -2;
  }

 private:
  // The session ids of the logins given to the agent, as the URI carries them (Base64) and clear.
  void noteSessions(const QStringList& arguments) {
    for (const QString& argument : arguments) {
      QString encoded = QUrlQuery(QUrl(argument)).queryItemValue("sessionId", QUrl::FullyDecoded);
      if (encoded.isEmpty()) continue;
      sessions_.push_back(encoded.toStdString());
      sessions_.push_back(QByteArray::fromBase64(encoded.toLatin1()).toStdString());
    }
  }
  // No log, job file, saved answer or other file the run left holds a session id.
  void expectNoSessionIdInTheRunsFiles() const {
    std::error_code code;
    for (auto it = std::filesystem::recursive_directory_iterator(root_.path().toStdString(), code);
         !code && it != std::filesystem::recursive_directory_iterator(); it.increment(code)) {
      if (!it->is_regular_file(code)) continue;
      const std::string text = readFile(it->path());
      for (const std::string& session : sessions_) {
        EXPECT_EQ(text.find(session), std::string::npos)
            << "the session id " << session << " is in " << it->path();
      }
    }
  }

  bool desktop_;
  std::vector<std::string> sessions_;
  QTemporaryDir root_;
  std::unique_ptr<QProcess> bus_;
  std::string busAddress_;
  std::unique_ptr<QProcess> service_;
  std::unique_ptr<QProcess> agent_;
  std::unique_ptr<QProcess> server_;
  std::unique_ptr<vistest::PrivateXServer> display_;
  std::unique_ptr<vistest::VISStallingServer> stuck_;
  std::string displayName_;
  std::vector<std::pair<QString, QString>> extraEnvironment_;
};

constexpr const char* kExitBanner =
    "***********************\n";  // the first line of the exit banner ends in a line break

bool hasExitBanner(const std::string& log) {
  auto exiting = log.find("* APPLICATION EXITING *");
  return exiting != std::string::npos && log.rfind(kExitBanner, exiting) != std::string::npos;
}

TEST(AgentEndToEndTest, DesktopSessionNotificationsForwardingAndTermination) {
  if (kDisplay.empty()) GTEST_SKIP() << "needs a display (run under scripts/with-desktop)";
  shellTestApplication();
  AgentRun run(true);
  run.startBusAndNotifications();
  if (HasFatalFailure()) return;

  // The scheme in capitals still matches.
  run.approveServer("http://127.0.0.1:1");
  run.startAgent({"VARNORVIA://Command/QuickTest"});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(run.waitForLog("Launched with command line argument containing a VarnOrvia scheme"));
  ASSERT_TRUE(run.waitForLog("Test message received from a webpage or during installation"));
  ASSERT_TRUE(waitFor([&] { return run.notified(kQuickTestText).size() == 1; }));
  auto first = run.notified(kQuickTestText)[0];

  // A second start hands its URI to the running agent and ends.
  EXPECT_EQ(run.startAgain({"varnorvia://Command/QuickTest"}), 0);
  ASSERT_TRUE(waitFor([&] { return run.notified(kQuickTestText).size() == 2; }));
  auto second = run.notified(kQuickTestText)[1];
  EXPECT_TRUE(run.log().find("Process Varn URI") != std::string::npos);
  // Information replaces the information still shown.
  EXPECT_EQ(second["replaces_id"], first["id"]);
  EXPECT_EQ(second["id"], first["id"]);

  // Two failed logins: their error notifications stack, each with its own id.
  const std::string failure =
      VISOrviaLocalization::defaultPhrases().at("ODA_GENERAL_CONNECT_FAIL_BADRESPONSE");
  EXPECT_EQ(run.startAgain({QString::fromStdString(loginURI(1))}), 0);
  EXPECT_EQ(run.startAgain({QString::fromStdString(loginURI(5))}), 0);
  ASSERT_TRUE(waitFor([&] { return run.notified(failure).size() == 2; }, 30s));
  auto errors = run.notified(failure);
  EXPECT_EQ(errors[0]["replaces_id"], 0);
  EXPECT_EQ(errors[1]["replaces_id"], 0);
  EXPECT_NE(errors[0]["id"], errors[1]["id"]);
  // The session id never reaches the log in clear.
  EXPECT_EQ(run.log().find("c2VjcmV0LXNlc3Npb24"), std::string::npos);
  EXPECT_EQ(run.log().find("secret-session"), std::string::npos);

  // Each notification is closed after its time: 5 seconds, 20 for errors (never early; the
  // service's clock counts whole milliseconds).
  long infoShown = second.value("time_ms", 0L);
  ASSERT_TRUE(waitFor([&] { return run.closedAt(second["id"], infoShown).has_value(); }, 30s));
  EXPECT_GE(*run.closedAt(second["id"], infoShown) - infoShown, 4990);
  for (const auto& error : errors) {
    long shown = error.value("time_ms", 0L);
    ASSERT_TRUE(waitFor([&] { return run.closedAt(error["id"], shown).has_value(); }, 40s));
    EXPECT_GE(*run.closedAt(error["id"], shown) - shown, 19990);
  }

  EXPECT_EQ(run.terminateAgent(), 0);
  std::string log = run.log();
  EXPECT_NE(log.find("The user chose to quit the application."), std::string::npos);
  EXPECT_TRUE(hasExitBanner(log)) << log;
}

TEST(AgentEndToEndTest, WithoutDisplayAndBusTheAgentStaysUpAndLogs) {
  shellTestApplication();
  AgentRun run(false);
  run.startAgent({"VARNORVIA://Command/QuickTest"});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(run.waitForLog("Test message received from a webpage or during installation"));
  ASSERT_TRUE(run.waitForLog("Application launched"));
  EXPECT_TRUE(run.agentRunning());

  // The local socket alone carries a later start's URI.
  EXPECT_EQ(run.startAgain({"varnorvia://Command"}), 0);
  ASSERT_TRUE(run.waitForLog("The URI does not contain enough path components"));
  EXPECT_TRUE(run.agentRunning());

  // Ctrl+C in the terminal that started it.
  EXPECT_EQ(run.terminateAgent(SIGINT), 0);
  EXPECT_TRUE(hasExitBanner(run.log())) << run.log();
}

TEST(AgentEndToEndTest, AnUnreachableDisplayIsTreatedAsNone) {
  shellTestApplication();
  AgentRun run(false);
  // No X server serves this display number.
  run.setEnvironmentValue("DISPLAY", ":987654");
  run.startAgent({"varnorvia://Command/QuickTest"});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(run.waitForLog("Test message received from a webpage or during installation"));
  EXPECT_TRUE(run.agentRunning());
  EXPECT_EQ(run.terminateAgent(), 0);
  EXPECT_TRUE(hasExitBanner(run.log())) << run.log();
}

TEST(AgentEndToEndTest, OtherArgumentListsAreNotParsed) {
  shellTestApplication();
  AgentRun run(false);
  run.startAgent({"varnorvia://Command/QuickTest", "varnorvia://Command/QuickTest"});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(run.waitForLog("Application launched"));
  // A URI handed over later is the marker that start-up, with its argument check, is done.
  EXPECT_EQ(run.startAgain({"varnorvia://Command/Nothing"}), 0);
  ASSERT_TRUE(run.waitForLog("No valid pre-parse command found"));
  std::string log = run.log();
  EXPECT_EQ(log.find("Launched with command line argument"), std::string::npos);
  EXPECT_EQ(log.find("Test message received"), std::string::npos);
  // The terminal or the session ends.
  EXPECT_EQ(run.terminateAgent(SIGHUP), 0);
  EXPECT_TRUE(hasExitBanner(run.log())) << run.log();
}

struct OptionCase {
  std::string name;
  QStringList arguments;
  int status;
  const char* output;  // expected at the start of standard output, or of standard error
  bool onStandardError;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << c.name;
}

class AgentOptionsTest : public ::testing::TestWithParam<OptionCase> {};

// Options print and end at once, and so does any other argument that is not a varnorvia URI:
// no agent starts (it would write its log and take the single-instance channel).
TEST_P(AgentOptionsTest, PrintAndEndWithoutStartingTheAgent) {
  shellTestApplication();
  const OptionCase& option = GetParam();
  AgentRun run(false);
  QProcess process;
  process.setProcessEnvironment(run.environment());
  process.start(VIS_AGENT_EXECUTABLE, option.arguments);
  ASSERT_TRUE(process.waitForFinished(20000)) << "the agent started and kept running";
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), option.status);
  QString out = QString::fromUtf8(process.readAllStandardOutput());
  QString err = QString::fromUtf8(process.readAllStandardError());
  const QString& shown = option.onStandardError ? err : out;
  EXPECT_TRUE(shown.startsWith(option.output))
      << "stdout: " << out.toStdString() << "\nstderr: " << err.toStdString();
  EXPECT_TRUE((option.onStandardError ? out : err).isEmpty());
  EXPECT_FALSE(std::filesystem::exists(run.logFile()));
  EXPECT_TRUE(QDir(run.path("runtime")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, AgentOptionsTest,
    ::testing::Values(
        OptionCase{"Help", {"--help"}, 0, "Usage: orvia-desktop-agent [VARNORVIA-URI]", false},
        OptionCase{"ShortHelp", {"-h"}, 0, "Usage: orvia-desktop-agent", false},
        OptionCase{"HelpWithAURI", {"varnorvia://Command/QuickTest", "--help"}, 0, "Usage:", false},
        OptionCase{"Version", {"--version"}, 0, "Orvia Desktop Agent version ", false},
        OptionCase{"UnknownOption",
                   {"--bogus"},
                   2,
                   "orvia-desktop-agent: unknown argument: --bogus",
                   true},
        OptionCase{"AnotherScheme",
                   {"https://orvia.example/"},
                   2,
                   "orvia-desktop-agent: unknown argument: https://orvia.example/",
                   true},
        OptionCase{"AURIAndAnotherArgument",
                   {"varnorvia://Command/QuickTest", "--extra"},
                   2,
                   "orvia-desktop-agent: unknown argument: --extra",
                   true},
        OptionCase{
            "QuitWithoutAnAgent", {"--quit"}, 0, "No Orvia Desktop Agent is running", false}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

// --quit asks the running agent through its channel and returns once it has ended.
TEST(AgentEndToEndTest, QuitEndsTheRunningAgent) {
  shellTestApplication();
  AgentRun run(false);
  run.startAgent({"varnorvia://Command/QuickTest"});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(run.waitForLog("Test message received from a webpage or during installation"));
  QProcess quit;
  quit.setProcessEnvironment(run.environment());
  quit.start(VIS_AGENT_EXECUTABLE, {"--quit"});
  ASSERT_TRUE(quit.waitForFinished(30000));
  EXPECT_EQ(quit.exitCode(), 0);
  EXPECT_EQ(quit.readAllStandardOutput().trimmed(), "The Orvia Desktop Agent has quit");
  // It has ended already: no wait is needed beyond collecting its status.
  EXPECT_EQ(run.waitForAgentEnd(1000), 0);
  EXPECT_NE(run.log().find("The user chose to quit the application."), std::string::npos);
  EXPECT_TRUE(hasExitBanner(run.log())) << run.log();
}

#ifdef VIS_FAKE_ORVIA_SERVER
// A server that accepts the connection and never answers holds the login it is asked for, and
// nothing else: later URIs are handled, the web service of another login answers, and SIGTERM
// ends the agent at once.
TEST(AgentEndToEndTest, AServerThatNeverAnswersHoldsOnlyItsOwnLogin) {
  shellTestApplication();
  AgentRun run(false);
  const std::string origin = run.startFakeAndStuckServers();
  ASSERT_FALSE(origin.empty());
  vistest::VISStallingServer& stuck = run.stuckServer();
  // Far longer than the test: the stuck login must not end on its own meanwhile.
  run.setEnvironmentValue("ORVIA_AGENT_STALL_SECONDS", "600");
  run.startAgent({QString::fromStdString(loginURIFor(origin, "working-session-5Kd", 3))});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(run.waitForLog("Port notification to Orvia was successful", 60s)) << run.log();
  const int port = run.reportedPort();
  ASSERT_GT(port, 0);

  EXPECT_EQ(
      run.startAgain({QString::fromStdString(loginURIFor(stuck.origin(), "stuck-session-9Qm", 4))}),
      0);
  ASSERT_TRUE(waitFor([&] { return stuck.connectionsAccepted() > 0; }));

  EXPECT_EQ(run.startAgain({"varnorvia://Command/QuickTest"}), 0);
  EXPECT_TRUE(run.waitForLog("Test message received from a webpage or during installation"))
      << run.log();

  auto page = httpExchange(port, "GET / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
  ASSERT_TRUE(page.has_value());
  EXPECT_EQ(page->rfind("HTTP/1.1 200", 0), 0u) << *page;
  const std::string body =
      R"({"type":"GETSYSTEMFONTS","sessionId":"working-session-5Kd","domainId":7})";
  auto fonts = httpExchange(port,
                            "POST / HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n"
                            "Content-Type: application/json\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body);
  ASSERT_TRUE(fonts.has_value());
  EXPECT_NE(fonts->find("\"statusCode\" : 0"), std::string::npos) << *fonts;
  EXPECT_EQ(run.log().find("There was a problem executing"), std::string::npos) << run.log();

  auto ended = run.timeToTerminate(5s);
  ASSERT_TRUE(ended.has_value()) << "the agent was still running 5 s after SIGTERM";
  std::cout << "The agent ended " << ended->count() << " ms after SIGTERM" << std::endl;
  EXPECT_LT(*ended, 2s);
  std::string log = run.log();
  EXPECT_TRUE(hasExitBanner(log)) << log;
  // The cancelled login ended as a failed call, before the banner.
  auto failed = log.find("There was a problem executing the Automation Manager command");
  ASSERT_NE(failed, std::string::npos) << log;
  EXPECT_LT(failed, log.find("* APPLICATION EXITING *"));
}

// URIs that come while a login waits for its server are kept and run in their order once it has
// ended with the stall time-out.
TEST(AgentEndToEndTest, LoginsThatComeMeanwhileWaitAndRunInOrder) {
  shellTestApplication();
  AgentRun run(false);
  const std::string origin = run.startFakeAndStuckServers();
  ASSERT_FALSE(origin.empty());
  vistest::VISStallingServer& stuck = run.stuckServer();
  run.setEnvironmentValue("ORVIA_AGENT_STALL_SECONDS", "1");
  run.startAgent({QString::fromStdString(loginURIFor(stuck.origin(), "stuck-session-9Qm", 4))});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor([&] { return stuck.connectionsAccepted() > 0; }));
  EXPECT_EQ(run.startAgain({QString::fromStdString(loginURIFor(origin, "first-session-2Wx", 5))}),
            0);
  EXPECT_EQ(run.startAgain({QString::fromStdString(loginURIFor(origin, "second-session-7Hy", 6))}),
            0);
  ASSERT_TRUE(run.waitForLog("Port notification to Orvia was successful", 60s)) << run.log();
  ASSERT_TRUE(waitFor(
      [&] {
        std::string log = run.log();
        auto first = log.find("Port notification to Orvia was successful");
        return log.find("Port notification to Orvia was successful", first + 1) !=
               std::string::npos;
      },
      60s))
      << run.log();
  std::string log = run.log();
  auto stuckEnded = log.find("There was a problem executing the Automation Manager command");
  auto firstUser = log.find("UserId          : 5");
  auto secondUser = log.find("UserId          : 6");
  ASSERT_NE(stuckEnded, std::string::npos) << log;
  ASSERT_NE(firstUser, std::string::npos) << log;
  ASSERT_NE(secondUser, std::string::npos) << log;
  EXPECT_LT(stuckEnded, firstUser);
  EXPECT_LT(firstUser, secondUser);
  EXPECT_NE(log.find("Operation too slow"), std::string::npos) << log;
  EXPECT_EQ(run.terminateAgent(), 0);
}

// The fake server's recorded requests, as its control interface lists them.
nlohmann::json recordedRequests(const std::string& origin) {
  int port = std::atoi(origin.substr(origin.rfind(':') + 1).c_str());
  auto answer = httpExchange(port,
                             "GET /_fake/requests HTTP/1.1\r\nHost: localhost\r\n"
                             "Connection: close\r\n\r\n");
  auto body = answer ? answer->find("\r\n\r\n") : std::string::npos;
  if (body == std::string::npos) return "no answer";
  return nlohmann::json::parse(answer->substr(body + 4), nullptr, false);
}

// A login to a server the user has not approved asks first and sends nothing until allowed.
TEST(AgentEndToEndTest, AServerThatIsNotApprovedGetsNothingUntilTheUserAllowsIt) {
  if (kDisplay.empty()) GTEST_SKIP() << "needs a display (run under scripts/with-desktop)";
  shellTestApplication();
  AgentRun run(true);
  run.startBusAndNotifications();
  if (HasFatalFailure()) return;
  const std::string origin = run.startFakeServer();
  ASSERT_FALSE(origin.empty());
  const std::string question = "Connect Orvia Desktop Agent to " + origin + "?";
  auto invoke = [&](const nlohmann::json& notification, const char* key) {
    QProcess control;
    control.setProcessEnvironment(run.environment());
    control.start(VIS_TEST_NOTIFICATION_SERVICE,
                  {"--invoke", QString::number(notification["id"].get<long>()), key});
    return control.waitForFinished(10000) && control.exitCode() == 0;
  };

  run.startAgent({QString::fromStdString(loginURIFor(origin, "first-session-2Wx", 3))});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitFor([&] { return run.notified(question).size() == 1; })) << run.log();
  auto asked = run.notified(question)[0];
  EXPECT_EQ(asked["actions"], (nlohmann::json{"allow", "Allow", "deny", "Deny"}));
  // The service was asked whether it shows buttons.
  EXPECT_FALSE(run.notifications("GetCapabilities").empty());
  ASSERT_TRUE(invoke(asked, "deny"));
  ASSERT_TRUE(run.waitForLog("Login refused: nothing is sent to " + origin)) << run.log();
  EXPECT_TRUE(
      run.waitForLog("add the line " + origin + " to " + run.approvedServersFile().string()));
  EXPECT_FALSE(std::filesystem::exists(run.approvedServersFile()));
  EXPECT_EQ(recordedRequests(origin), nlohmann::json::array());

  EXPECT_EQ(run.startAgain({QString::fromStdString(loginURIFor(origin, "second-session-7Hy", 3))}),
            0);
  ASSERT_TRUE(waitFor([&] { return run.notified(question).size() == 2; })) << run.log();
  EXPECT_EQ(recordedRequests(origin), nlohmann::json::array());
  ASSERT_TRUE(invoke(run.notified(question)[1], "allow"));
  ASSERT_TRUE(run.waitForLog("Port notification to Orvia was successful", 60s)) << run.log();
  EXPECT_EQ(readFile(run.approvedServersFile()), origin + "\n");
  EXPECT_NE(recordedRequests(origin).dump().find("ODA_SET_PORT"), std::string::npos);
  EXPECT_EQ(run.terminateAgent(), 0);
}

// xdotool on DISPLAY; its standard output, none when it failed.
std::optional<std::string> xdotool(const std::string& display, const QStringList& arguments) {
  QProcess tool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromStdString(display));
  tool.setProcessEnvironment(env);
  tool.start("xdotool", arguments);
  if (!tool.waitForFinished(10000)) {
    tool.kill();
    tool.waitForFinished(5000);
    return std::nullopt;
  }
  if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) return std::nullopt;
  return tool.readAllStandardOutput().trimmed().toStdString();
}

// A notification service that shows no buttons: the question comes as a dialog with the same
// texts, and its answers count as the notification's would.
TEST(AgentEndToEndTest, WithoutNotificationButtonsTheQuestionIsAskedWithADialog) {
  if (kDisplay.empty()) GTEST_SKIP() << "needs a display (run under scripts/with-desktop)";
  shellTestApplication();
  AgentRun run(true);
  run.startPrivateDisplay();
  if (HasFatalFailure()) return;
  run.startBusAndNotifications(false);
  if (HasFatalFailure()) return;
  const std::string origin = run.startFakeServer();
  ASSERT_FALSE(origin.empty());
  const std::string question = "Connect Orvia Desktop Agent to " + origin + "?";
  // The dialog's title is the notification's: the agent's name and version.
  auto dialog = [&] {
    return xdotool(run.display(),
                   {"search", "--onlyvisible", "--name", "^Orvia Desktop Agent version "});
  };
  // Keys go to the dialog as a user's would: focus, then the keyboard.
  auto press = [&](const std::string& window, const QStringList& keys) {
    QString id = QString::fromStdString(window.substr(0, window.find('\n')));
    return xdotool(run.display(), {"windowfocus", "--sync", id}) &&
           xdotool(run.display(), QStringList{"key", "--delay", "100"} + keys);
  };

  run.startAgent({QString::fromStdString(loginURIFor(origin, "first-session-2Wx", 3))});
  if (HasFatalFailure()) return;
  std::optional<std::string> window;
  ASSERT_TRUE(waitFor([&] { return (window = dialog()).has_value(); }, 30s)) << run.log();
  EXPECT_TRUE(run.waitForLog(
      "The notification service shows no buttons: the question is asked with a dialog"));
  EXPECT_TRUE(run.notified(question).empty());
  // Enter takes the default button, the refusal.
  ASSERT_TRUE(press(*window, {"Return"}));
  ASSERT_TRUE(run.waitForLog("Login refused: nothing is sent to " + origin)) << run.log();
  EXPECT_FALSE(std::filesystem::exists(run.approvedServersFile()));
  EXPECT_EQ(recordedRequests(origin), nlohmann::json::array());
  ASSERT_TRUE(waitFor([&] { return !dialog().has_value(); }));

  EXPECT_EQ(run.startAgain({QString::fromStdString(loginURIFor(origin, "second-session-7Hy", 3))}),
            0);
  ASSERT_TRUE(waitFor([&] { return (window = dialog()).has_value(); }, 30s)) << run.log();
  // From the refusal to the other button, and press it.
  ASSERT_TRUE(press(*window, {"Tab", "space"}));
  ASSERT_TRUE(run.waitForLog("Port notification to Orvia was successful", 60s)) << run.log();
  EXPECT_EQ(readFile(run.approvedServersFile()), origin + "\n");
  EXPECT_TRUE(run.notified(question).empty());
  EXPECT_FALSE(run.notifications("GetCapabilities").empty());
  EXPECT_EQ(run.terminateAgent(), 0);
}

// Without a notification service there is nobody to ask: the login is refused at once.
TEST(AgentEndToEndTest, WithoutNotificationsALoginToAServerThatIsNotApprovedIsRefused) {
  shellTestApplication();
  AgentRun run(false);
  const std::string origin = run.startFakeServer();
  ASSERT_FALSE(origin.empty());
  run.startAgent({QString::fromStdString(loginURIFor(origin, "first-session-2Wx", 3))});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(run.waitForLog("Login refused: nothing is sent to " + origin)) << run.log();
  EXPECT_TRUE(
      run.waitForLog("There was a problem executing the Automation Manager command.  "
                     "Error: The server " +
                     origin + " is not an approved server"));
  EXPECT_EQ(recordedRequests(origin), nlohmann::json::array());
  EXPECT_EQ(run.terminateAgent(), 0);
}

// The Installer restarts the agent with the session's login URI as its only argument: the
// phrases that login reads must reach the window like those of a login from the browser.
TEST(AgentEndToEndTest, ACommandLineLoginsPhrasesReachTheWindow) {
  if (kDisplay.empty()) GTEST_SKIP() << "needs a display (run under scripts/with-desktop)";
  shellTestApplication();
  AgentRun run(true);
  run.startSessionBus();
  if (HasFatalFailure()) return;
  const char* title = "Orvia Agent Phrase Check";
  QDir(run.path("")).mkpath("server");
  std::ofstream(run.path("server/phrases.txt").toStdString())
      << "ODA_MAC_UI_NAME_MAINTITLE=" << title << "\n";

  const std::string origin = run.startFakeServer();
  ASSERT_FALSE(origin.empty());
  run.approveServer(origin);
  run.startAgent({QString::fromStdString(loginURIFor(origin, "phrases-session-3Vb", 3))});
  if (HasFatalFailure()) return;
  ASSERT_TRUE(run.waitForLog("Port notification to Orvia was successful", 60s)) << run.log();
  // A start without a URI shows the window, whose title is the server's phrase.
  EXPECT_EQ(run.startAgain({}), 0);
  auto titled = [&] {
    return xdotool(kDisplay, {"search", "--name", QString("^%1$").arg(title)}).has_value();
  };
  EXPECT_TRUE(waitFor(titled, 20s)) << "no window titled " << title;
  EXPECT_EQ(run.terminateAgent(), 0);
}
#endif

}  // namespace
