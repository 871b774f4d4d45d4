/*
 * Checks the words that describe open documents and the question that offers to finish editing one
 * of them. The first tests are plain: they build documents by hand and compare the resulting text.
 * The last one wires a status board, a recording notifier and a hand-driven main thread to the
 * prompt, then follows a document from being held, through the question and its answer, to the
 * finishing callback.
 */
#include <gtest/gtest.h>

#include "app/VISDocumentStatusTexts.h"
#include "app/VISFinishEditingPrompt.h"
#include "foundation/VISNotificationManagers.h"
#include "server/VISDocumentRequest.h"
#include "support/VISManualMainThread.h"

namespace {

using Document = VISDocumentStatusBoard::Document;
using Status = VISDocumentStatus;

// Uses the name as the job id too, so names must differ where ids matter. Only a document with
// edit access gets a unique title: "A" becomes "A (ODA-0001)" for editing and stays without one
// for viewing.
Document document(const std::string& name, long access, Status status) {
  Document d;
  d.jobId = name;
  d.name = name;
  d.accessType = access;
  d.status = status;
  d.uniqueTitle = access == VISDocumentEditAccess ? name + " (ODA-0001)" : "";
  return d;
}

TEST(DocumentStatusTexts, TheToolTipSumsUpConnectionsAndDocuments) {
  const long edit = VISDocumentEditAccess, view = VISDocumentViewAccess;
  // Editing counts go by access, not by status: with A changed, B waiting for its window and C
  // open for viewing, the text says 2 for editing, 1 of them changed, and 1 for viewing. A kept
  // document counts as a failed upload and not as open.
  struct Case {
    std::vector<Document> documents;
    std::size_t connections;
    std::string summary;
  } cases[] = {
      {{}, 0, "Not connected; no documents open"},
      {{}, 2, "Connected to 2 servers; no documents open"},
      {{document("A", edit, Status::Open)},
       1,
       "Connected to 1 server; 1 document open for editing"},
      {{document("A", edit, Status::Changed), document("B", edit, Status::WaitingForWindow),
        document("C", view, Status::Open)},
       1,
       "Connected to 1 server; 2 documents open for editing (1 changed), 1 for viewing"},
      {{document("A", edit, Status::Kept)},
       0,
       "Not connected; 1 upload failed, kept in the agent's folder"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VISDocumentStatusTexts::summary(c.documents, c.connections), c.summary);
  }
}

TEST(DocumentStatusTexts, EveryStatusHasItsWords) {
  EXPECT_EQ(VISDocumentStatusTexts::document(
                document("Report.txt", VISDocumentEditAccess, Status::WaitingForWindow)),
            "Report.txt (editing): waiting for its window");
  EXPECT_EQ(
      VISDocumentStatusTexts::document(document("Report.txt", VISDocumentEditAccess, Status::Kept)),
      "Report.txt (editing): kept after a failed upload");
  EXPECT_EQ(VISDocumentStatusTexts::status(Status::Uploading), "uploading");
  EXPECT_EQ(VISDocumentStatusTexts::status(Status::Changed), "changed");
  EXPECT_EQ(VISDocumentStatusTexts::status(Status::Open), "open");
}

// Questions asked, answered by the test.
class AskingNotifier : public VISNotificationManagers {
 public:
  struct Question {
    std::string text;
    std::vector<std::string> actions;
    Answer answer;
  };
  void show(const std::optional<std::string>&, const std::string&, long) override {}
  void setPermissionApprovalHandler(std::function<void()>) override {}
  void ask(const std::string& text, const std::string&, const std::vector<std::string>& actions,
           std::chrono::milliseconds, Answer answer) override {
    // Stores the answer callback instead of calling it, so the test decides when, and with which
    // key, the user replies.
    questions.push_back({text, actions, std::move(answer)});
  }
  std::vector<Question> questions;
};

TEST(FinishEditingPrompt, AHeldDocumentIsAskedAboutOnceAndTheButtonFinishesItOnTheMainThread) {
  auto board = std::make_shared<VISDocumentStatusBoard>(nullptr, nullptr, nullptr);
  auto notifier = std::make_shared<AskingNotifier>();
  auto mainThread = std::make_shared<VISManualMainThread>();
  std::vector<std::string> finished;
  auto prompt = std::make_shared<VISFinishEditingPrompt>(
      board, notifier, mainThread, [&](const std::string& title) { finished.push_back(title); },
      [] { return std::string("Orvia Desktop Agent"); });
  // Started before the board has documents, so the prompt sees the changes that follow.
  prompt->start();

  board->editing("a", "Report.txt", "/x/Report (ODA-0001).txt", "Report (ODA-0001)", "s", "c");
  board->editing("b", "Plan.txt", "/x/Plan (ODA-0001).txt", "Plan (ODA-0001)", "s", "c");
  EXPECT_TRUE(notifier->questions.empty()) << "a document a window can show is not asked about";
  // The board finds a held document by its unique title, while apply() below takes the job id. The
  // later Saved event must not lead to a second question.
  board->markHeld("Report (ODA-0001)");
  board->apply("a", VISDocumentStatusBoard::Event::Saved);
  ASSERT_EQ(notifier->questions.size(), 1u);
  // Refers into the notifier's vector, so it must not be used after the next question is added,
  // which may move the elements.
  const auto& question = notifier->questions[0];
  EXPECT_NE(question.text.find("'Report.txt' is open for editing"), std::string::npos);
  // Actions come in pairs of key and label; the key is what the answer hands back.
  EXPECT_EQ(question.actions, (std::vector<std::string>{"finish", "Finish editing"}));

  question.answer(std::string("finish"));
  EXPECT_TRUE(finished.empty()) << "finishing waits for the main thread";
  mainThread->runPending();
  EXPECT_EQ(finished, std::vector<std::string>{"Report (ODA-0001)"});

  // Unanswered (the notification went away): nothing happens; the tray still offers it.
  board->markHeld("Plan (ODA-0001)");
  ASSERT_EQ(notifier->questions.size(), 2u);
  notifier->questions[1].answer(std::nullopt);
  mainThread->runPending();
  EXPECT_EQ(finished.size(), 1u);
}

}  // namespace
