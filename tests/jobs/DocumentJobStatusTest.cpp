#include <gtest/gtest.h>

#include "DocumentJobTestFixture.h"
#include "jobs/VISDocumentStatusBoard.h"

namespace {

using namespace std::chrono_literals;
using Status = VISDocumentStatus;

// What the tray is shown of a document job's course, and the user's word that ends an edit.
class DocumentJobStatusTest : public DocumentJobTest {
 public:
  void SetUp() override {
    DocumentJobTest::SetUp();
    documentManager->setStatusBoard(board);
    board->addObserver([this] {
      auto documents = board->documents();
      std::lock_guard lock(mutex);
      if (documents.empty()) {
        seen.push_back("none");
      } else if (seen.empty() || seen.back() != text(documents.back().status)) {
        seen.push_back(text(documents.back().status));
      }
    });
  }
  static std::string text(Status status) {
    switch (status) {
      case Status::WaitingForWindow:
        return "waiting";
      case Status::Open:
        return "open";
      case Status::Changed:
        return "changed";
      case Status::Uploading:
        return "uploading";
      case Status::Kept:
        return "kept";
    }
    return "?";
  }
  std::vector<std::string> course() {
    std::lock_guard lock(mutex);
    return seen;
  }
  VISDocumentStatusBoard::Document only() {
    auto documents = board->documents();
    EXPECT_EQ(documents.size(), 1u);
    return documents.empty() ? VISDocumentStatusBoard::Document{} : documents[0];
  }

  std::shared_ptr<VISDocumentStatusBoard> board =
      std::make_shared<VISDocumentStatusBoard>(nullptr, fileIO, system);
  std::mutex mutex;
  std::vector<std::string> seen;
};

TEST_F(DocumentJobStatusTest, AnEditIsWaitingThenOpenThenChangedThenUploadingThenGone) {
  auto job = start(payload(VISDocumentEditAccess));
  std::string local = waitForOpened();
  ASSERT_TRUE(vistest::waitFor([&] { return board->documents().size() == 1; }));
  auto document = only();
  EXPECT_EQ(document.name, "Report.docx");
  EXPECT_EQ(document.uniqueTitle, "Report (ODA-0001)");
  EXPECT_EQ(document.file, VISPath(local));
  EXPECT_EQ(document.server, kServerURL);
  EXPECT_EQ(document.accessType, VISDocumentEditAccess);
  showWindow(local);
  writeFile(local, "changed text\n");
  board->fileSaved(job->uniqueId());
  closeWindows();
  ASSERT_TRUE(waitForJobsToEnd());
  EXPECT_EQ(course(),
            (std::vector<std::string>{"waiting", "open", "changed", "uploading", "none"}));
}

TEST_F(DocumentJobStatusTest, AViewStaysListedAsOpenAfterItsJob) {
  start(payload(VISDocumentViewAccess));
  std::string local = waitForOpened();
  ASSERT_TRUE(waitForJobsToEnd());
  auto document = only();
  EXPECT_EQ(document.status, Status::Open);
  EXPECT_EQ(document.accessType, VISDocumentViewAccess);
  EXPECT_EQ(document.file, VISPath(local));
  EXPECT_EQ(board->editingCount(), 0u);
}

TEST_F(DocumentJobStatusTest, AFailedUploadLeavesTheKeptCopyListed) {
  server->uploadFailures = {httpStatus(400)};
  start(payload(VISDocumentEditAccess));
  std::string local = waitForOpened();
  showWindow(local);
  writeFile(local, "changed text\n");
  closeWindows();
  ASSERT_TRUE(waitForJobsToEnd());
  auto document = only();
  EXPECT_EQ(document.status, Status::Kept);
  EXPECT_EQ(document.file.parent_path().parent_path(), unsavedFolder());
  EXPECT_EQ(readFile(document.file), "changed text\n");
}

// An editor that no window source can see: nothing shows the document, and the user's word
// ends the edit as a closed window would.
TEST_F(DocumentJobStatusTest, FinishingADocumentNoWindowShowsUploadsItsNewBytes) {
  start(payload(VISDocumentEditAccess));
  std::string local = waitForOpened();
  writeFile(local, "changed text\n");
  mainThread->advance(5s);
  mainThread->runSync([&] { EXPECT_TRUE(documentManager->finishEditing("Report (ODA-0001)")); });
  ASSERT_TRUE(waitForJobsToEnd());
  ASSERT_EQ(server->commands(), (std::vector<std::string>{"AM_EDOC", "AM_PDOC"}));
  EXPECT_EQ(server->calls()[1].data, "changed text\n");
  EXPECT_TRUE(board->documents().empty());
  EXPECT_TRUE(log->contains("FINISHED: 'Report (ODA-0001)' - the user has finished editing it"));
}

}  // namespace
