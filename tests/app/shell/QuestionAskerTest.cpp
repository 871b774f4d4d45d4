// The questions of the server approval: through the notification manager where the desktop's
// notifications show buttons, through a dialog of the shell where they do not.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <mutex>
#include <thread>

#include "ShellTestSupport.h"
#include "app/qt/VISQuestionAsker.h"
#include "app/qt/VISQuestionDialog.h"
#include "support/VISRecordingLog.h"

using namespace std::chrono_literals;

namespace {

// Keys and labels alternate: "allow" is the key handed back as the answer and "Allow" the text on
// its button. The dialog test looks buttons up by key and reads the label from them, so the order
// of each pair matters.
const std::vector<std::string> kActions = {"allow", "Allow", "deny", "Deny"};

// Records the questions it is asked and answers none of them itself.
class RecordingNotifier : public VISNotificationManagers {
 public:
  // A call without a text leaves no trace in shown, so shown lists texts and not calls.
  void show(const std::optional<std::string>& text, const std::string&, long) override {
    std::lock_guard lock(mutex);
    if (text) shown.push_back(*text);
  }
  void setPermissionApprovalHandler(std::function<void()>) override {}
  // Keeps the answer callback without calling it, so a question routed here stays open and leaves
  // the fixture's answered as it was. The lock is needed because askFrom puts its question from a
  // second thread.
  void ask(const std::string& text, const std::string&, const std::vector<std::string>&,
           std::chrono::milliseconds, Answer answer) override {
    std::lock_guard lock(mutex);
    asked.push_back(text);
    answers.push_back(std::move(answer));
  }
  std::mutex mutex;
  std::vector<std::string> shown;
  std::vector<std::string> asked;
  std::vector<Answer> answers;
};

// Carries an answer from the callback to the waiting test. Only done is atomic: key is written
// first, so a reader that has seen done as true may read key without a lock.
struct Answered {
  std::atomic<bool> done{false};
  std::optional<std::string> key;
};

class QuestionAskerTest : public ::testing::Test {
 protected:
  void SetUp() override { shellTestApplication(); }

  // The capabilities are captured by value, so the asker gets the same list however often it
  // queries them. std::nullopt stands for a desktop with no notification service, an empty or
  // short list for one whose service lacks features.
  std::unique_ptr<VISQuestionAsker> asker(std::optional<std::vector<std::string>> capabilities,
                                          bool dialogsShown = true) {
    return std::make_unique<VISQuestionAsker>(
        notifier, [capabilities] { return capabilities; }, dialogsShown, log);
  }
  // Asks from another thread, as a login does, and lets the main loop run.
  void askFrom(VISQuestionAsker& asker, std::chrono::milliseconds wait = 60s) {
    // The thread is joined without running the Qt loop, so ask() has to return before the question
    // is answered. A dialog comes up only once the test pumps the loop afterwards, as dialogOf
    // does.
    std::thread login([&] {
      asker.ask("Connect Orvia Desktop Agent to http://127.0.0.1:9?", "Orvia Desktop Agent",
                kActions, wait, [this](std::optional<std::string> key) {
                  answered.key = std::move(key);
                  // Set last, because the tests read key as soon as they see this flag.
                  answered.done = true;
                });
    });
    login.join();
  }
  // Pumps the loop until the asker lists an open dialog and returns the first one, or nullptr when
  // none appears within 5 seconds. Callers therefore check for null before they use it.
  VISQuestionDialog* dialogOf(VISQuestionAsker& asker) {
    if (!pumpUntil([&] { return !asker.openDialogs().empty(); }, 5s)) return nullptr;
    return asker.openDialogs().front();
  }

  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  std::shared_ptr<vistest::VISRecordingLog> log = std::make_shared<vistest::VISRecordingLog>();
  // One record serves all questions of a test, so a test that asks again must set done back to
  // false first.
  Answered answered;
};

// capabilities and dialogsShown are the inputs; dialog is the expected route, with false meaning
// the notification manager.
struct RouteCase {
  const char* name;
  std::optional<std::vector<std::string>> capabilities;
  bool dialogsShown;
  bool dialog;
};

TEST_F(QuestionAskerTest, AskedByDialogExactlyWhereNotificationsShowNoButtons) {
  for (const RouteCase& route : {
           RouteCase{"buttons shown", std::vector<std::string>{"body", "actions"}, true, false},
           RouteCase{"no buttons", std::vector<std::string>{"body", "body-markup"}, true, true},
           RouteCase{"no notification service", std::nullopt, true, true},
           RouteCase{"no buttons and nowhere to show a dialog", std::vector<std::string>{"body"},
                     false, false},
       }) {
    // The notifier is shared by all the routes, so questions of earlier rounds would be counted in
    // the check below.
    notifier->asked.clear();
    auto questions = asker(route.capabilities, route.dialogsShown);
    askFrom(*questions);
    VISQuestionDialog* dialog = route.dialog ? dialogOf(*questions) : nullptr;
    EXPECT_EQ(dialog != nullptr, route.dialog) << route.name;
    // On the notifier routes nothing has pumped the loop since askFrom, so this also shows that
    // the question reached the notifier before ask() returned.
    EXPECT_EQ(notifier->asked.size(), route.dialog ? 0u : 1u) << route.name;
  }
}

TEST_F(QuestionAskerTest, TheDialogHasTheQuestionsTextsAndAnswersWithTheKeyChosen) {
  for (const char* key : {"allow", "deny"}) {
    // Left true by the "allow" round, it would end the wait for the "deny" answer at once.
    answered.done = false;
    auto questions = asker(std::vector<std::string>{"body"});
    askFrom(*questions);
    VISQuestionDialog* dialog = dialogOf(*questions);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), "Connect Orvia Desktop Agent to http://127.0.0.1:9?");
    EXPECT_EQ(dialog->windowTitle(), "Orvia Desktop Agent");
    ASSERT_NE(dialog->buttonFor("allow"), nullptr);
    ASSERT_NE(dialog->buttonFor("deny"), nullptr);
    EXPECT_EQ(dialog->buttonFor("allow")->text(), "Allow");
    EXPECT_EQ(dialog->buttonFor("deny")->text(), "Deny");
    // Enter and Escape refuse.
    EXPECT_EQ(static_cast<QAbstractButton*>(dialog->defaultButton()), dialog->buttonFor("deny"));
    EXPECT_EQ(dialog->escapeButton(), dialog->buttonFor("deny"));
    dialog->buttonFor(key)->click();
    ASSERT_TRUE(pumpUntil([&] { return answered.done.load(); }, 5s)) << key;
    EXPECT_EQ(answered.key, key);
    // The answer may arrive before the dialog has left the list, so its removal gets a wait of its
    // own.
    EXPECT_TRUE(pumpUntil([&] { return questions->openDialogs().empty(); }, 5s));
  }
  EXPECT_TRUE(log->contains(
      "The notification service shows no buttons: the question is asked with a dialog"));
}

TEST_F(QuestionAskerTest, AnUnansweredDialogEndsAfterTheWaitWithNoAnswer) {
  auto questions = asker(std::nullopt);
  // The 300 ms is the question's own time limit; the 10 seconds below only bound how long the test
  // waits for it to end.
  askFrom(*questions, 300ms);
  ASSERT_NE(dialogOf(*questions), nullptr);
  ASSERT_TRUE(pumpUntil([&] { return answered.done.load(); }, 10s));
  // A time-out gives no key, which differs from the "deny" of a refusal. Since key also starts out
  // empty, it is the done flag above that proves the callback ran.
  EXPECT_EQ(answered.key, std::nullopt);
  EXPECT_TRUE(pumpUntil([&] { return questions->openDialogs().empty(); }, 5s));
}

TEST_F(QuestionAskerTest, ClosingTheDialogOrTheAgentRefuses) {
  auto questions = asker(std::nullopt);
  askFrom(*questions);
  VISQuestionDialog* dialog = dialogOf(*questions);
  ASSERT_NE(dialog, nullptr);
  // Closing the window counts as choosing the escape button, hence the key "deny" rather than no
  // answer.
  dialog->close();
  ASSERT_TRUE(pumpUntil([&] { return answered.done.load(); }, 5s));
  EXPECT_EQ(answered.key, "deny");

  answered.done = false;
  askFrom(*questions);
  ASSERT_NE(dialogOf(*questions), nullptr);
  // Destroying the asker has to answer the open question before the destructor returns: the loop
  // is not pumped before the checks. The key still held "deny" from the first question, so finding
  // it empty shows that a new answer came.
  questions.reset();
  EXPECT_TRUE(answered.done.load());
  EXPECT_EQ(answered.key, std::nullopt);
}

TEST_F(QuestionAskerTest, NotificationsGoToTheNotificationManager) {
  auto questions = asker(std::nullopt);
  // With no capabilities a question would go to a dialog, but a plain notification still goes to
  // the manager, and directly, as no loop runs here.
  questions->show(std::string("Connected"), "Orvia Desktop Agent", 0);
  EXPECT_EQ(notifier->shown, std::vector<std::string>{"Connected"});
}

}  // namespace
