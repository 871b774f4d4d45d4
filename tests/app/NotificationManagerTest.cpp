/*
 * Tests desktop notifications against a real D-Bus daemon and a recording service, both started as
 * child processes for a single test, and against a scripted service in the same process. The
 * manager sends its calls over the private bus, the service writes them to a log file as JSON
 * lines, and the tests read that file back. Display times run on a main thread whose clock the
 * tests advance by hand, while messages on the bus take real time and are waited for. The bus must
 * be up before the service, and the service before the manager.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "AppTestSupport.h"
#include "app/VISNotificationManager.h"
#include "support/VISManualMainThread.h"
#include "support/VISTemporaryFolder.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

using namespace vistest;
using namespace std::chrono_literals;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

// VIS_BINARY_DIR comes from the build, so the service has to be built before these tests can run.
const std::string kService =
    std::string(VIS_BINARY_DIR) + "/tools/test-notification-service/test-notification-service";

// Starts a program with the given variables added to the inherited environment and returns its
// process id, or -1 if it can't be started. The first argument must be a path, as posix_spawn does
// not search PATH. With stdoutFd set, the child's output goes there.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnv,
            int stdoutFd = -1) {
  std::vector<char*> argv;
  // posix_spawn wants pointers that aren't const. They point into arguments, which outlives the
  // call.
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The given variables replace inherited ones of the same name (getenv takes the first).
  std::vector<std::string> env = extraEnv;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    // The "=" is kept as part of the name, so that "HOME=" can't match a variable such as
    // "HOMEPAGE=".
    std::string name = entry.substr(0, entry.find('=') + 1);
    bool replaced = std::any_of(extraEnv.begin(), extraEnv.end(),
                                [&](const std::string& x) { return x.rfind(name, 0) == 0; });
    if (!replaced) env.push_back(entry);
  }
  std::vector<char*> envp;
  // Pointers are taken only once env is complete, because adding a string may move the earlier
  // ones and leave their pointers dangling.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

void stop(pid_t pid) {
  // This guard matters for more than a failed start: kill() treats 0 as the caller's process group
  // and -1 as every process it may signal.
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // Collects the child so that it doesn't remain as a zombie, and returns only when it has ended.
  waitpid(pid, nullptr, 0);
}

// A private session bus for one test, and optionally the recording notification service on it.
class PrivateBus {
 public:
  PrivateBus() {
    std::ofstream(dir_ / "bus.conf")
        << "<busconfig><type>session</type><listen>unix:dir=" << dir_.string()
        << "</listen><policy context=\"default\"><allow send_destination=\"*\" "
           "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
           "</busconfig>";
    int fds[2];
    // Leaves the address empty, which the tests check before they go on.
    if (pipe(fds) != 0) return;
    // The daemon is told to write its address to descriptor 1, which spawn() connects to the pipe.
    // With --nofork it stays the direct child, so the process id kept here is the one to stop.
    daemon_ = spawn({"/usr/bin/dbus-daemon", "--config-file=" + (dir_ / "bus.conf").string(),
                     "--nofork", "--print-address=1"},
                    {}, fds[1]);
    // The parent's copy of the write end has to be closed before reading. Otherwise the loop below
    // would never see the end of the pipe if the daemon failed to start, and would hang.
    close(fds[1]);
    // Reading up to the newline also waits for the daemon to come up. If it ends without printing,
    // the address remains empty.
    std::string text;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') text += c;
    close(fds[0]);
    address_ = text;
  }
  ~PrivateBus() {
    // The service goes before the bus it is connected to. Both have ended before the members, and
    // with them the temporary folder, are destroyed.
    stop(service_);
    stop(daemon_);
  }
  const std::string& address() const { return address_; }
  std::filesystem::path logFile() const { return dir_ / "calls.jsonl"; }

  bool startService() {
    // The address variable replaces an inherited one, so the service joins this bus and not the
    // desktop's own. Its "ready" entry in the log shows that calls can be sent.
    service_ =
        spawn({kService, "--log", logFile().string()}, {"DBUS_SESSION_BUS_ADDRESS=" + address_});
    return waitFor([&](const auto& calls) {
      return std::any_of(calls.begin(), calls.end(),
                         [](const nlohmann::json& c) { return c.value("event", "") == "ready"; });
    });
  }
  // Reads the whole log again on each call, in the order of writing. An empty method gives all
  // entries, including events that aren't method calls. If there is no file yet, the result is
  // empty.
  std::vector<nlohmann::json> calls(const std::string& method = "") const {
    std::vector<nlohmann::json> result;
    std::ifstream in(logFile());
    std::string line;
    while (std::getline(in, line)) {
      auto entry = nlohmann::json::parse(line, nullptr, false);
      // The service may be in the middle of writing the last line. Such a line doesn't parse and
      // is left for a later read.
      if (entry.is_discarded()) continue;
      if (method.empty() || entry.value("method", "") == method) result.push_back(entry);
    }
    return result;
  }
  // Waits (at most ten seconds) until the recorded calls satisfy the condition.
  bool waitFor(const std::function<bool(const std::vector<nlohmann::json>&)>& condition) const {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (condition(calls())) return true;
      // Handles a pending GLib event without blocking, so that signals from the bus can be
      // delivered while the test waits.
      g_main_context_iteration(nullptr, FALSE);
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  bool waitForCount(const std::string& method, std::size_t count) const {
    // Ignores the entries passed in, which are not filtered, and reads the log again for this
    // method alone.
    return waitFor([&](const auto&) { return calls(method).size() >= count; });
  }
  void control(const char* method, GVariant* parameters) const {
    // Opens a connection of its own, separate from the manager's, to drive the service through its
    // test interface. The message bus flag makes GDBus introduce itself to the daemon, without
    // which the daemon would not route its calls.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    ASSERT_TRUE(bus);
    // A floating parameters value is taken over by this call, so callers can pass g_variant_new()
    // directly and must not release it. The call gives up after 5000 ms.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.orvia.TestNotificationService", method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    EXPECT_TRUE(reply);
    if (reply) g_variant_unref(reply);
    g_object_unref(bus);
  }

 private:
  // Declared before dir_, which is initialised from it, and owns the folder for as long as the bus
  // lives.
  vistest::VISTemporaryFolder folder_{"appcore-bus"};
  std::filesystem::path dir_ = folder_.path();
  std::string address_;
  pid_t daemon_ = -1;
  pid_t service_ = -1;
};

class NotificationManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kService)) << kService;
    ASSERT_FALSE(bus.address().empty());
    ASSERT_TRUE(bus.startService());
    // Numbered ids make the identifiers the manager asks for distinct, which a default mock
    // returning empty strings would not.
    ON_CALL(*system, UUID()).WillByDefault([this] { return "ID-" + std::to_string(++uuids); });
    manager = std::make_unique<VISNotificationManager>(system, mainThread, log, bus.address());
    ASSERT_TRUE(manager->hasBus());
  }
  // Whether a CloseNotification had reached the service before a later Notify of ours: calls of
  // one connection arrive in order, so a warning shown now works as a barrier.
  std::vector<uint32_t> closedSoFar() {
    // The count is taken first, so that the wait is for the barrier's own Notify and not for an
    // earlier one. The barrier remains in the log as an extra Notify, and tests that look at later
    // entries have to allow for it.
    std::size_t before = bus.calls("Notify").size();
    manager->show(std::string("barrier"), "t", VISNotificationTypeWarning);
    EXPECT_TRUE(bus.waitForCount("Notify", before + 1));
    std::vector<uint32_t> ids;
    for (const auto& call : bus.calls("CloseNotification")) ids.push_back(call["id"]);
    return ids;
  }

  // Declared first and so destroyed last: the manager is gone before its bus and service are
  // stopped.
  PrivateBus bus;
  int uuids = 0;
  std::shared_ptr<NiceMock<MockSystem>> system = std::make_shared<NiceMock<MockSystem>>();
  std::shared_ptr<VISManualMainThread> mainThread = std::make_shared<VISManualMainThread>();
  std::shared_ptr<VISRecordingLog> log = std::make_shared<VISRecordingLog>();
  std::unique_ptr<VISNotificationManager> manager;
};

TEST_F(NotificationManagerTest, InformationReplacesTheOneShownAndClosesAfterFiveSeconds) {
  manager->show(std::string("first"), "Title", VISNotificationTypeInformation);
  // The first is due to close at 5 s and the second, shown at 3 s, at 8 s. Advancing by 4999 ms
  // reaches 7.999 s, past the first time but not the second, and one more millisecond closes it.
  mainThread->advance(3s);
  manager->show(std::string("second"), "Title", VISNotificationTypeInformation);
  auto notifies = bus.calls("Notify");
  ASSERT_EQ(notifies.size(), 2u);
  EXPECT_EQ(notifies[0]["replaces_id"], 0);
  EXPECT_EQ(notifies[1]["replaces_id"], notifies[0]["id"]);
  EXPECT_EQ(notifies[1]["id"], notifies[0]["id"]);
  EXPECT_EQ(notifies[1]["body"], "second");
  EXPECT_EQ(notifies[1]["summary"], "Title");
  EXPECT_EQ(notifies[1]["actions"], nlohmann::json::array());
  // The first one's removal must not take the second away early.
  mainThread->advance(4999ms);
  EXPECT_TRUE(closedSoFar().empty());
  mainThread->advance(1ms);
  ASSERT_TRUE(bus.waitForCount("CloseNotification", 1));
  EXPECT_EQ(bus.calls("CloseNotification")[0]["id"], notifies[0]["id"]);
  // After its removal the next information notification is a new one.
  std::size_t before = bus.calls("Notify").size();
  // The entry is looked up by the count taken before, since the barrier has added a Notify of its
  // own.
  manager->show(std::string("third"), "Title", VISNotificationTypeInformation);
  EXPECT_EQ(bus.calls("Notify").at(before)["replaces_id"], 0);
}

TEST_F(NotificationManagerTest, ErrorsStackAndCloseAfterTwentySeconds) {
  manager->show(std::string("error one"), "T", VISNotificationTypeError);
  mainThread->advance(1s);
  manager->show(std::string("error two"), "T", VISNotificationTypeError);
  auto notifies = bus.calls("Notify");
  ASSERT_EQ(notifies.size(), 2u);
  // Zero asks the service for a new notification, so both errors stay visible together.
  EXPECT_EQ(notifies[1]["replaces_id"], 0);
  EXPECT_NE(notifies[0]["id"], notifies[1]["id"]);
  mainThread->advance(18999ms);  // 19.999 s after the first
  auto closed = closedSoFar();
  EXPECT_TRUE(closed.empty());
  // Now at 20 s, when the first error is due. The second was shown at 1 s and follows at 21 s.
  mainThread->advance(1ms);
  ASSERT_TRUE(bus.waitForCount("CloseNotification", 1));
  EXPECT_EQ(bus.calls("CloseNotification")[0]["id"], notifies[0]["id"]);
  mainThread->advance(1s);
  ASSERT_TRUE(bus.waitFor([&](const auto&) {
    auto c = bus.calls("CloseNotification");
    return std::any_of(c.begin(), c.end(), [&](auto& x) { return x["id"] == notifies[1]["id"]; });
  }));
}

TEST_F(NotificationManagerTest, EachTypeHasItsOwnIdentifierAndTime) {
  struct Case {
    long type;
    bool replacesPrevious;
    std::chrono::milliseconds time;
  };
  const std::vector<Case> cases = {
      {VISNotificationTypeInformation, true, 5s},
      {VISNotificationTypeWarning, true, 5s},
      {VISNotificationTypePermission, true, 5s},
      {VISNotificationTypeError, false, 20s},
      {7, false, 5s},
  };
  // Type 7 is none of the named ones: it never replaces another notification, as with errors, but
  // has the 5 s of the other types.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(VISNotificationManager::displayTime(c.type), c.time);
    auto a = manager->createNotification(std::string("a"), "t", c.type);
    auto b = manager->createNotification(std::string("b"), "t", c.type);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->identifier.has_value(), c.replacesPrevious);
    // For types that replace, both share one identifier. For the others this compares two empty
    // values.
    EXPECT_EQ(a->identifier, b->identifier);
  }
  EXPECT_NE(manager->infoNotificationId(), manager->warningNotificationId());
  EXPECT_NE(manager->infoNotificationId(), manager->permissionsNotificationId());
  // Without a text no notification is created.
  EXPECT_FALSE(manager->createNotification(std::nullopt, "t", 0));
}

TEST_F(NotificationManagerTest, ApproveClickRunsTheHandlerOnTheMainThread) {
  int approvals = 0;
  manager->setPermissionApprovalHandler([&] { ++approvals; });
  manager->show(std::string("info"), "T", VISNotificationTypeInformation);
  manager->show(std::string("You need to give permission"), "Privacy approval required",
                VISNotificationTypePermission);
  auto notifies = bus.calls("Notify");
  ASSERT_EQ(notifies.size(), 2u);
  // The list alternates between keys and labels; "default" is the key a click sends back.
  EXPECT_EQ(notifies[1]["actions"], (nlohmann::json{"default", "Approve..."}));
  uint32_t info = notifies[0]["id"], permission = notifies[1]["id"];

  // A click on another notification, or on an id the manager no longer shows, does nothing.
  manager->actionInvoked(info, "default");
  manager->actionInvoked(permission + 100, "default");
  // Runs whatever the two clicks might have queued, so that the zero below isn't merely a handler
  // still waiting.
  mainThread->runPending();
  EXPECT_EQ(approvals, 0);
  // "(us)" is the notification's id followed by the action key. The click now takes the real way:
  // from the service over the bus to the manager.
  bus.control("InvokeAction", g_variant_new("(us)", permission, "default"));
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // Two queues have to be worked off in turn: the GLib context delivers the signal, and the main
  // thread then runs the approval handler. The deadline keeps a lost signal from hanging the test.
  while (approvals == 0 && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    mainThread->runPending();
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(approvals, 1);
}

// A question's answer is the key of the button the user chose, or none when the wait is over;
// the notification is taken away in both cases.
TEST_F(NotificationManagerTest, AQuestionIsAnsweredByItsButtonOrByTheEndOfTheWait) {
  std::vector<std::optional<std::string>> answers;
  auto record = [&](std::optional<std::string> key) { answers.push_back(std::move(key)); };
  const std::vector<std::string> actions{"allow", "Allow", "deny", "Deny"};
  manager->ask("Connect?", "Title", actions, 60s, record);
  auto notifies = bus.calls("Notify");
  ASSERT_EQ(notifies.size(), 1u);
  EXPECT_EQ(notifies[0]["actions"], (nlohmann::json{"allow", "Allow", "deny", "Deny"}));
  // The 60 s wait is also given to the service, in milliseconds.
  EXPECT_EQ(notifies[0]["expire_timeout"], 60000);
  EXPECT_EQ(notifies[0]["body"], "Connect?");
  uint32_t first = notifies[0]["id"];
  bus.control("InvokeAction", g_variant_new("(us)", first, "deny"));
  auto deadline = std::chrono::steady_clock::now() + 10s;
  // Only the GLib context is run here; the answer arrives without help from the hand-driven main
  // thread.
  while (answers.empty() && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], "deny");
  ASSERT_TRUE(bus.waitForCount("CloseNotification", 1));
  EXPECT_EQ(bus.calls("CloseNotification")[0]["id"], first);
  // Its wait ends without effect: the question was answered.
  mainThread->advance(60s);
  EXPECT_EQ(answers.size(), 1u);

  manager->ask("Connect again?", "Title", actions, 60s, record);
  uint32_t second = bus.calls("Notify").at(1)["id"];
  // The wait is measured on the hand-driven clock: at 59.999 s there is still no answer, and the
  // last millisecond brings the empty one.
  mainThread->advance(59999ms);
  EXPECT_EQ(answers.size(), 1u);
  mainThread->advance(1ms);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1], std::nullopt);
  ASSERT_TRUE(bus.waitForCount("CloseNotification", 2));
  EXPECT_EQ(bus.calls("CloseNotification")[1]["id"], second);
}

TEST_F(NotificationManagerTest, MissingTextShowsNothing) {
  manager->show(std::nullopt, "T", VISNotificationTypeError);
  // The barrier is sent after the show() without text, so a Notify from that call would already be
  // in the log.
  EXPECT_TRUE(closedSoFar().empty());
  auto notifies = bus.calls("Notify");
  ASSERT_EQ(notifies.size(), 1u);  // only the barrier
  EXPECT_EQ(notifies[0]["body"], "barrier");
}

TEST(NotificationWithoutServiceTest, DroppedWithoutABusOrService) {
  auto system = std::make_shared<NiceMock<MockSystem>>();
  auto mainThread = std::make_shared<VISManualMainThread>();
  auto log = std::make_shared<VISRecordingLog>();
  VISNotificationManager noBus(system, mainThread, log, std::string());
  EXPECT_FALSE(noBus.hasBus());
  noBus.show(std::string("text"), "T", VISNotificationTypeError);
  // A dropped notification must not leave a timer behind to close it.
  EXPECT_EQ(mainThread->activeTimerCount(), 0u);

  PrivateBus bus;  // a bus without a notification service
  ASSERT_FALSE(bus.address().empty());
  VISNotificationManager noService(system, mainThread, log, bus.address());
  // A bus without the service still counts as a bus, so the failure only appears when something is
  // shown.
  ASSERT_TRUE(noService.hasBus());
  noService.show(std::string("text"), "T", VISNotificationTypeInformation);
  noService.show(std::string("text"), "T", VISNotificationTypeError);

  // A question without a service to show it is answered at once, with none.
  std::vector<std::optional<std::string>> answers;
  noService.ask("Connect?", "T", {"allow", "Allow"}, 60s,
                [&](std::optional<std::string> key) { answers.push_back(key); });
  noBus.ask("Connect?", "T", {"allow", "Allow"}, 60s,
            [&](std::optional<std::string> key) { answers.push_back(key); });
  // One empty answer from each manager, without running a main loop or advancing the clock, so a
  // caller is never left waiting.
  EXPECT_EQ(answers, (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
  EXPECT_EQ(mainThread->activeTimerCount(), 0u);
  EXPECT_NE(log->messages().find("Notification dropped"), std::string::npos) << log->messages();
}

// A notification service that fails until told otherwise and keeps the click handler it is given.
class ScriptedService : public VISNotificationServices {
 public:
  bool available() const override { return true; }
  bool notify(const VISNotification&, uint32_t, std::chrono::milliseconds, uint32_t* serverId,
              VISError* error) override {
    ++calls;
    if (failing) {
      if (error) *error = VISError::make("test", 1, "service is busy");
      return false;
    }
    *serverId = static_cast<uint32_t>(calls);
    return true;
  }
  void close(uint32_t) override {}
  void setActionHandler(ActionHandler handler) override { this->handler = std::move(handler); }
  bool failing = true;
  int calls = 0;
  ActionHandler handler;
};

TEST(NotificationServiceUseTest, FailuresAreLoggedOnceUntilTheServiceWorksAgain) {
  auto service = std::make_shared<ScriptedService>();
  auto log = std::make_shared<VISRecordingLog>();
  // Works without a system and a main thread, as the test needs neither ids nor timers.
  VISNotificationManager manager(nullptr, nullptr, log, service);
  manager.show(std::string("a"), "T", VISNotificationTypeError);
  manager.show(std::string("b"), "T", VISNotificationTypeError);
  // The second notification is still tried after the first failed; only its log line is left out.
  EXPECT_EQ(service->calls, 2);
  EXPECT_TRUE(log->has("Notification dropped: service is busy", 1)) << log->messages();
  EXPECT_EQ(log->lines().size(), 1u) << log->messages();
  // One success makes the next failure worth logging again: a and b give one line, c none and d
  // the second.
  service->failing = false;
  manager.show(std::string("c"), "T", VISNotificationTypeError);
  service->failing = true;
  manager.show(std::string("d"), "T", VISNotificationTypeError);
  EXPECT_EQ(log->lines().size(), 2u) << log->messages();
}

TEST(NotificationServiceUseTest, ClicksReachTheManagerOnlyWhileItLives) {
  auto service = std::make_shared<ScriptedService>();
  service->failing = false;
  int approvals = 0;
  {
    VISNotificationManager manager(nullptr, nullptr, nullptr, service);
    manager.setPermissionApprovalHandler([&] { ++approvals; });
    manager.show(std::string("approve"), "T", VISNotificationTypePermission);
    ASSERT_TRUE(service->handler);
    // Plays the user's click on the notification just shown. Without a main thread the approval
    // handler runs within this call, so the count can be checked at once.
    service->handler(static_cast<uint32_t>(service->calls), "default");
    EXPECT_EQ(approvals, 1);
  }
  // The service outlives the manager, so the manager has to take its handler back when destroyed.
  // A click arriving later would otherwise call into an object that is gone.
  EXPECT_FALSE(service->handler);
}

}  // namespace
