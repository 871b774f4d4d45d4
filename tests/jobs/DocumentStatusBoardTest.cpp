#include <gtest/gtest.h>

#include <map>

#include "JobFakes.h"
#include "jobs/VISDocumentStatusBoard.h"
#include "server/VISDocumentRequest.h"
#include "support/VISTestFiles.h"

namespace {

using Status = VISDocumentStatus;
using Event = VISDocumentStatusBoard::Event;

TEST(DocumentStatusBoard, EveryStatusAndEventLeadsWhereTheTableSays) {
  constexpr auto none = std::nullopt;
  struct Case {
    Status from;
    Event event;
    std::optional<Status> to;
  } cases[] = {
      {Status::WaitingForWindow, Event::WindowFound, Status::Open},
      {Status::WaitingForWindow, Event::Saved, Status::Changed},
      {Status::WaitingForWindow, Event::UploadStarted, Status::Uploading},
      {Status::WaitingForWindow, Event::UploadFailed, none},
      {Status::Open, Event::WindowFound, none},
      {Status::Open, Event::Saved, Status::Changed},
      {Status::Open, Event::UploadStarted, Status::Uploading},
      {Status::Open, Event::UploadFailed, none},
      // A window found after a save (an editor that shows its window late) keeps "changed".
      {Status::Changed, Event::WindowFound, none},
      {Status::Changed, Event::Saved, none},
      {Status::Changed, Event::UploadStarted, Status::Uploading},
      {Status::Changed, Event::UploadFailed, none},
      // A save seen while the upload runs changes nothing: the bytes have been read.
      {Status::Uploading, Event::WindowFound, none},
      {Status::Uploading, Event::Saved, none},
      {Status::Uploading, Event::UploadStarted, none},
      {Status::Uploading, Event::UploadFailed, Status::Kept},
      {Status::Kept, Event::WindowFound, none},
      {Status::Kept, Event::Saved, none},
      {Status::Kept, Event::UploadStarted, none},
      {Status::Kept, Event::UploadFailed, none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VISDocumentStatusBoard::next(c.from, c.event), c.to)
        << "from " << static_cast<int>(c.from) << " on " << static_cast<int>(c.event);
  }
}

// Watches that the test fires by hand.
class FakeWatcher : public VISFileWatchers {
 public:
  bool watch(const VISPath& file, Callback onSave, WatchId* id, VISError*) override {
    std::lock_guard lock(mutex_);
    *id = next_++;
    watches_[*id] = {file, std::move(onSave)};
    return true;
  }
  void unwatch(WatchId id) override {
    std::lock_guard lock(mutex_);
    watches_.erase(id);
  }
  // Fires the watches of the file; how many there were.
  int save(const VISPath& file) {
    std::vector<Callback> due;
    {
      std::lock_guard lock(mutex_);
      for (auto& [id, watch] : watches_) {
        if (watch.first == file) due.push_back(watch.second);
      }
    }
    for (auto& callback : due) callback();
    return static_cast<int>(due.size());
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return watches_.size();
  }

 private:
  std::mutex mutex_;
  WatchId next_ = 1;
  std::map<WatchId, std::pair<VISPath, Callback>> watches_;
};

class DocumentStatusBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vistest::writeFile(file, "downloaded\n");
    board->addObserver([this] {
      // Observers may read the board: they run outside its lock.
      lastSeen = board->documents().size();
      ++changes;
    });
  }
  void edit(const std::string& jobId = "job-1") {
    board->editing(jobId, "Report.txt", file, "Report (ODA-0001)", "http://127.0.0.1:9/orvia",
                   system->md5String("downloaded\n"));
  }
  Status status(const std::string& jobId = "job-1") {
    for (const auto& document : board->documents()) {
      if (document.jobId == jobId) return document.status;
    }
    ADD_FAILURE() << jobId << " is not listed";
    return Status::Open;
  }

  TemporaryFolder folder;
  VISPath file = folder.path() / "Report (ODA-0001).txt";
  std::shared_ptr<FakeWatcher> watcher = std::make_shared<FakeWatcher>();
  std::shared_ptr<FaultyFileIO> fileIO = std::make_shared<FaultyFileIO>();
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  std::shared_ptr<VISDocumentStatusBoard> board =
      std::make_shared<VISDocumentStatusBoard>(watcher, fileIO, system);
  std::size_t lastSeen = 0;
  int changes = 0;
};

TEST_F(DocumentStatusBoardTest, AnEditGoesFromWaitingToChangedToUploadingAndLeavesWithItsJob) {
  edit();
  EXPECT_EQ(status(), Status::WaitingForWindow);
  EXPECT_EQ(board->editingCount(), 1u);
  EXPECT_EQ(lastSeen, 1u);
  board->apply("job-1", Event::WindowFound);
  EXPECT_EQ(status(), Status::Open);

  // Saved with the bytes it came with: not changed, and nobody is told of it.
  int before = changes;
  EXPECT_EQ(watcher->save(file), 1);
  EXPECT_EQ(status(), Status::Open);
  EXPECT_EQ(changes, before);
  vistest::writeFile(file, "downloaded\nand more\n");
  watcher->save(file);
  EXPECT_EQ(status(), Status::Changed);

  board->apply("job-1", Event::UploadStarted);
  EXPECT_EQ(status(), Status::Uploading);
  board->ended("job-1");
  EXPECT_TRUE(board->documents().empty());
  EXPECT_EQ(board->editingCount(), 0u);
  EXPECT_EQ(watcher->count(), 0u) << "the file is no longer watched";
}

TEST_F(DocumentStatusBoardTest, AFileSavedWhileTheAgentWasAwayIsChangedWhenTakenUpAgain) {
  vistest::writeFile(file, "downloaded\nand saved before the restart\n");
  board->editing("job-1", "Report.txt", file, "Report (ODA-0001)", "s",
                 system->md5String("downloaded\n"), Status::Open);
  EXPECT_EQ(status(), Status::Changed);
}

TEST_F(DocumentStatusBoardTest, AKeptCopyStaysListedWithItsPathButIsNoLongerBeingEdited) {
  edit();
  board->apply("job-1", Event::UploadStarted);
  board->kept("job-1", folder.path() / "Unsaved Documents" / "Report.txt");
  EXPECT_EQ(watcher->count(), 0u);
  board->ended("job-1");
  auto documents = board->documents();
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0].status, Status::Kept);
  EXPECT_EQ(documents[0].file, folder.path() / "Unsaved Documents" / "Report.txt");
  EXPECT_EQ(board->editingCount(), 0u);
}

TEST_F(DocumentStatusBoardTest, ViewsAndKeptCopiesStayUpToTheLimitWhileEditsAreNeverDropped) {
  edit("editing");
  for (std::size_t i = 0; i < VISDocumentStatusBoard::kFinishedDocumentsLimit + 3; ++i) {
    board->viewing("view-" + std::to_string(i), "Notes.txt", folder.path() / "Notes.txt", "s");
  }
  auto documents = board->documents();
  ASSERT_EQ(documents.size(), VISDocumentStatusBoard::kFinishedDocumentsLimit + 1);
  EXPECT_EQ(documents.front().jobId, "editing");
  EXPECT_EQ(documents[1].jobId, "view-3") << "the oldest views went first";
  EXPECT_EQ(documents[1].accessType, VISDocumentViewAccess);
  EXPECT_EQ(board->editingCount(), 1u);
}

TEST_F(DocumentStatusBoardTest, HeldIsMarkedByTheUniqueTitleOfARunningEdit) {
  edit();
  board->markHeld("Report (ODA-0002)");
  EXPECT_FALSE(board->documents()[0].held);
  board->markHeld("Report (ODA-0001)");
  EXPECT_TRUE(board->documents()[0].held);
}

TEST_F(DocumentStatusBoardTest, AReactivatedJobReplacesItsEntryAndEventsOfUnknownJobsAreIgnored) {
  edit();
  board->editing("job-1", "Report.txt", file, "Report (ODA-0001)", "s",
                 system->md5String("downloaded\n"), Status::Open);
  ASSERT_EQ(board->documents().size(), 1u);
  EXPECT_EQ(status(), Status::Open);
  EXPECT_EQ(watcher->count(), 1u);
  board->apply("nobody", Event::UploadStarted);
  board->ended("nobody");
  EXPECT_EQ(board->documents().size(), 1u);
}

TEST_F(DocumentStatusBoardTest, ConnectionsAreListedOncePerKeyUntilClosed) {
  board->connectionOpened("9000", "http://a/orvia", 3);
  board->connectionOpened("9001", "http://b/orvia", 4);
  board->connectionOpened("9000", "http://a/orvia", 5);
  auto connections = board->connections();
  ASSERT_EQ(connections.size(), 2u);
  EXPECT_EQ(connections[0].key, "9001");
  EXPECT_EQ(connections[1].userId, 5);
  board->connectionClosed("9001");
  ASSERT_EQ(board->connections().size(), 1u);
  EXPECT_EQ(board->connections()[0].server, "http://a/orvia");
}

}  // namespace
