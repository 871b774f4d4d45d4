/*
 * Checks how VISServerApproval decides whether a login may go to a server. An entry in an approved
 * list settles it at once; otherwise the user is asked through the notifier, and only the answer
 * "allow" approves the server and adds it to the user's file. AnsweringNotifier plays the user,
 * replying at once or holding the reply back so that approve stays blocked. Both list files lie in
 * a temporary folder, and the tests read the user's file to see what was remembered.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <ostream>
#include <thread>

#include "AppTestSupport.h"
#include "app/VISServerApproval.h"
#include "foundation/VISFileIOWrapper.h"
#include "support/VISTemporaryFolder.h"

using namespace vistest;
using namespace std::chrono_literals;

namespace {

// Answers every question with the key it was given (none: no answer), after recording it.
class AnsweringNotifier : public RecordingNotifier {
 public:
  void ask(const std::string& text, const std::string& title,
           const std::vector<std::string>& actions, std::chrono::milliseconds wait,
           Answer answer) override {
    questions.push_back({text, title, actions, wait});
    // Returning without calling the answer leaves the question open, which is how the quitting
    // test keeps approve waiting.
    if (holdAnswer) {
      held = std::move(answer);
      return;
    }
    answer(key);
  }
  struct Question {
    std::string text;
    std::string title;
    std::vector<std::string> actions;
    std::chrono::milliseconds wait;
  };
  // No value means that the question ended without a choice, which must count as a refusal.
  std::optional<std::string> key;
  bool holdAnswer = false;
  Answer held;
  std::vector<Question> questions;
};

class ServerApprovalTest : public ::testing::Test {
 protected:
  std::string read(const std::filesystem::path& file) {
    // Binary mode, so the line ending is compared byte for byte.
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  VISServerApproval makeApproval() {
    return VISServerApproval(
        VISApprovedServers(std::make_shared<VISFileIOWrapper>(), userFile, {adminFile}), notifier,
        log);
  }

  // Must stay above the two paths: members are initialised in the order of declaration, and both
  // paths are built from this folder.
  vistest::VISTemporaryFolder root{"server-approval"};
  std::filesystem::path userFile = root.path() / "user" / VISApprovedServers::kRelativePath;
  std::filesystem::path adminFile = root.path() / "admin" / VISApprovedServers::kRelativePath;
  std::shared_ptr<AnsweringNotifier> notifier = std::make_shared<AnsweringNotifier>();
  std::shared_ptr<VISRecordingLog> log = std::make_shared<VISRecordingLog>();
};

TEST_F(ServerApprovalTest, AListedServerIsApprovedWithoutAQuestion) {
  // An ofstream creates the file but not its folders.
  std::filesystem::create_directories(adminFile.parent_path());
  // The temporary stream closes at the end of the statement, so the list is on disk before the
  // approval is made. The capitals show that case does not matter in the comparison.
  std::ofstream(adminFile) << "HTTP://Orvia.Example.com:8080\n";
  VISServerApproval approval = makeApproval();
  VISError error;
  EXPECT_TRUE(
      approval.approve("http://orvia.example.com:8080/orvia/automationmanager", "T", &error));
  EXPECT_TRUE(notifier->questions.empty());
}

struct AnswerCase {
  const char* name;
  std::optional<std::string> key;
  bool approved;
};
// GoogleTest finds this function by argument-dependent lookup and prints the case's name instead
// of its raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) {
  *out << c.name;
}

class ServerApprovalAnswerTest : public ServerApprovalTest,
                                 public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ServerApprovalAnswerTest, OnlyAllowApprovesAndIsRemembered) {
  notifier->key = GetParam().key;
  VISServerApproval approval = makeApproval();
  VISError error;
  bool approved = approval.approve("http://127.0.0.1:8080/orvia/automationmanager",
                                   "Orvia Desktop Agent version 1", &error);
  EXPECT_EQ(approved, GetParam().approved);
  ASSERT_EQ(notifier->questions.size(), 1u);
  const auto& question = notifier->questions[0];
  // Only scheme, host and port are shown and stored; the path of the login address is dropped.
  EXPECT_EQ(question.text, "Connect Orvia Desktop Agent to http://127.0.0.1:8080?");
  EXPECT_EQ(question.title, "Orvia Desktop Agent version 1");
  EXPECT_EQ(question.actions, (std::vector<std::string>{"allow", "Allow", "deny", "Deny"}));
  // One minute is only recorded here; the fake does not wait for it.
  EXPECT_EQ(question.wait, std::chrono::milliseconds(60000));
  if (approved) {
    EXPECT_EQ(read(userFile), "http://127.0.0.1:8080\n");
    EXPECT_TRUE(log->contains(
        "The user allowed the server http://127.0.0.1:8080; it was added to " + userFile.string()))
        << log->messages();
    // Asked once: the next login to it goes on at once.
    EXPECT_TRUE(approval.approve("http://127.0.0.1:8080/other", "T", &error));
    // Still one question, although the second address has another path: approval is for the
    // server.
    EXPECT_EQ(notifier->questions.size(), 1u);
    return;
  }
  EXPECT_FALSE(std::filesystem::exists(userFile));
  EXPECT_EQ(error.code, 1005);
  EXPECT_EQ(error.description, "The server http://127.0.0.1:8080 is not an approved server");
  auto refused = log->find("Login refused: nothing is sent to http://127.0.0.1:8080");
  // Fatal, because the result is dereferenced right after.
  ASSERT_TRUE(refused) << log->messages();
  EXPECT_NE(refused->message.find("add the line http://127.0.0.1:8080 to " + userFile.string()),
            std::string::npos)
      << refused->message;
}

// "AnotherKey" proves that an answer other than "allow" is not taken as consent.
INSTANTIATE_TEST_SUITE_P(Answers, ServerApprovalAnswerTest,
                         ::testing::Values(AnswerCase{"Allow", "allow", true},
                                           AnswerCase{"Deny", "deny", false},
                                           AnswerCase{"NoAnswerOrNoService", std::nullopt, false},
                                           AnswerCase{"AnotherKey", "default", false}),
                         [](const ::testing::TestParamInfo<AnswerCase>& info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return info.param.name;
                         });

TEST_F(ServerApprovalTest, QuittingEndsAnOpenQuestionAsARefusal) {
  notifier->holdAnswer = true;
  VISServerApproval approval = makeApproval();
  // approve blocks until an answer comes, so it needs a thread of its own while this one cancels.
  auto result = std::async(std::launch::async, [&] {
    VISError error;
    return approval.approve("https://orvia.example.com/orvia", "T", &error);
  });
  // The timeout is the expected result: it shows that approve is still waiting.
  EXPECT_EQ(result.wait_for(200ms), std::future_status::timeout);
  approval.cancelPendingQuestions();
  // Ten seconds is well below the one-minute wait of the question, so the end must come from the
  // cancellation.
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(result.get());
  // An answer that comes after the end changes nothing, and later logins are refused at once.
  if (notifier->held) notifier->held(std::string("allow"));
  EXPECT_FALSE(std::filesystem::exists(userFile));
  notifier->holdAnswer = false;
  // The fake would now allow at once, so the refusal below shows that the cancellation lasts.
  notifier->key = "allow";
  EXPECT_FALSE(approval.approve("https://orvia.example.com/orvia", "T", nullptr));
}

TEST_F(ServerApprovalTest, AURLThatNamesNoHttpServerIsRefused) {
  VISServerApproval approval = makeApproval();
  VISError error;
  // The scheme is refused before the user is asked.
  EXPECT_FALSE(approval.approve("ftp://orvia.example.com/", "T", &error));
  EXPECT_EQ(error.code, 1005);
  EXPECT_TRUE(notifier->questions.empty());
}

}  // namespace
