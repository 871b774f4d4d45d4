#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "JobsTestSupport.h"
#include "foundation/VISHeldWindows.h"
#include "jobs/VISDocumentManager.h"
#include "jobs/VISDocumentManagerItem.h"
#include "jobs/VISDocumentManagerNotifications.h"

namespace {

using namespace std::chrono_literals;

class RecordingOwner : public VISDocumentManagerNotifications {
 public:
  void documentOpened(std::shared_ptr<VISDocumentManagerItem> item) override {
    record("opened " + item->windowTitle().value_or(""));
  }
  void documentClosed(std::shared_ptr<VISDocumentManagerItem> item) override {
    record("closed " + item->windowTitle().value_or(""));
  }
  void documentTimeout(std::shared_ptr<VISDocumentManagerItem> item) override {
    record("timeout " + item->originalTitle().value_or(""));
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  void record(const std::string& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  std::mutex mutex_;
  std::vector<std::string> events_;
};

class DocumentManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager = std::make_shared<VISDocumentManager>(system, log, mainThread,
                                                   [this] { return mainThread->now(); });
  }

  std::string registerName(const std::string& name,
                           std::shared_ptr<VISDocumentManagerItem>* item = nullptr) {
    std::string title;
    VISError error;
    EXPECT_TRUE(manager->registerUniquelyNamedDocument(name, &title, owner, item, &error))
        << error.description;
    return title;
  }

  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  std::shared_ptr<CapturingLog> log = std::make_shared<CapturingLog>();
  std::shared_ptr<ManualMainThread> mainThread = std::make_shared<ManualMainThread>();
  std::shared_ptr<RecordingOwner> owner = std::make_shared<RecordingOwner>();
  std::shared_ptr<VISDocumentManager> manager;
};

TEST_F(DocumentManagerTest, RegistrationFailures) {
  struct Case {
    std::optional<std::string> name;
    bool withOwner;
    std::string text;
  } cases[] = {{std::nullopt, true, "The title is nil"}, {"R", false, "The owner is nil"}};
  for (const Case& c : cases) {
    VISError error;
    std::string title;
    EXPECT_FALSE(manager->registerUniquelyNamedDocument(
        c.name, &title, c.withOwner ? owner : nullptr, nullptr, &error));
    EXPECT_EQ(error.code, 1000);
    EXPECT_EQ(error.description, c.text);
  }
}

TEST_F(DocumentManagerTest, CounterStartsAtOneAndIsReusedOnceWindowsAndEntriesAreGone) {
  std::shared_ptr<VISDocumentManagerItem> first;
  std::shared_ptr<VISDocumentManagerItem> second;
  EXPECT_EQ(registerName("Report", &first), "Report (ODA-0001)");
  EXPECT_EQ(registerName("Report", &second), "Report (ODA-0002)");
  EXPECT_EQ(first->state(), VISDocumentStatePending);
  EXPECT_EQ(first->originalTitle(), "Report");

  // Both open, then both close.
  system->setWindows({FakeSystem::window("Report (ODA-0001).docx - Writer", 10),
                      FakeSystem::window("Report (ODA-0002).docx - Writer", 11)});
  mainThread->advance(1s);
  EXPECT_EQ(manager->trackedCount(), 2u);
  // A window still open keeps its number.
  EXPECT_EQ(registerName("Report"), "Report (ODA-0003)");
  manager->unregisterPendingDocument("Report (ODA-0003)", owner);
  system->setWindows({});
  mainThread->advance(1s);
  EXPECT_EQ(manager->trackedCount(), 0u);
  EXPECT_EQ(registerName("Report"), "Report (ODA-0001)");
}

TEST_F(DocumentManagerTest, WindowWithTheTagOpensThePendingItemOnce) {
  std::shared_ptr<VISDocumentManagerItem> item;
  std::string title = registerName("Report", &item);
  system->setWindows({FakeSystem::window(title + ".docx - Writer", 42)});
  mainThread->advance(1s);
  mainThread->advance(1s);
  mainThread->advance(1s);
  EXPECT_EQ(owner->events(), std::vector<std::string>{"opened Report (ODA-0001).docx - Writer"});
  EXPECT_EQ(item->state(), VISDocumentStateTracking);
  EXPECT_EQ(item->originalTitle(), title);
  EXPECT_EQ(item->processID()->int64Value(), 42);
  EXPECT_EQ(manager->pendingCount(), 0u);
  EXPECT_TRUE(
      log->contains("OPENED: 'Report (ODA-0001).docx - Writer' is now open in application (42)"));
}

TEST_F(DocumentManagerTest, ATitleThatNoLongerHoldsTheFullTitleCountsAsClosed) {
  std::shared_ptr<VISDocumentManagerItem> item;
  std::string title = registerName("Report", &item);
  system->setWindows({FakeSystem::window(title + ".docx - Writer", 42)});
  mainThread->advance(1s);
  // The application shows another file in the same window.
  system->setWindows({FakeSystem::window("Other (ODA-0009).docx - Writer", 42)});
  mainThread->advance(1s);
  EXPECT_EQ(item->state(), VISDocumentStateClosed);
  ASSERT_EQ(owner->events().size(), 2u);
  EXPECT_EQ(owner->events()[1], "closed Report (ODA-0001).docx - Writer");
}

TEST_F(DocumentManagerTest, TimeoutComesAfterMoreThan180SecondsNotAtExactly180) {
  std::shared_ptr<VISDocumentManagerItem> item;
  registerName("Report", &item);
  // Ticks at 1 s, 2 s, ... 180 s: the tick at 180 s is exactly at the limit.
  mainThread->advance(180s);
  EXPECT_EQ(item->state(), VISDocumentStatePending);
  EXPECT_TRUE(owner->events().empty());
  mainThread->advance(1s);
  EXPECT_EQ(item->state(), VISDocumentStateTimedOut);
  EXPECT_EQ(owner->events(), std::vector<std::string>{"timeout Report"});
  EXPECT_EQ(manager->pendingCount(), 0u);
}

// A reactivated pending item counts from its persisted registration; one whose state file lost
// the date counts from the hand-back instead of waiting for ever.
TEST_F(DocumentManagerTest, ReactivatedPendingItemTimesOutCountedFromItsRegistration) {
  const struct {
    const char* name;
    std::optional<std::chrono::seconds> registeredAgo;
    std::chrono::seconds pendingFor;  // still pending after this long
    std::chrono::seconds timedOutBy;  // timed out after this long
  } cases[] = {
      {"registered 10 minutes before the restart", 600s, 0s, 1s},
      {"no registration date", std::nullopt, 180s, 181s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = std::make_shared<VISDocumentManagerItem>();
    item->setOwner(owner);
    item->setOriginalTitle("Report");
    if (c.registeredAgo) item->setRegisteredDate(mainThread->now() - *c.registeredAgo);
    manager->updatePendingState(item, "Report (ODA-0001)", true);
    mainThread->advance(c.pendingFor);
    EXPECT_EQ(item->state(), VISDocumentStatePending);
    mainThread->advance(c.timedOutBy - c.pendingFor);
    EXPECT_EQ(item->state(), VISDocumentStateTimedOut);
    EXPECT_EQ(manager->pendingCount(), 0u);
  }
}

TEST_F(DocumentManagerTest, WindowsWithoutProcessOrTitleAreIgnored) {
  std::shared_ptr<VISDocumentManagerItem> item;
  std::string title = registerName("Report", &item);
  VISWindowInfo untitled;
  untitled.ownerPID = 5;
  system->setWindows({FakeSystem::window(title + ".docx", 0), untitled, FakeSystem::window("", 7)});
  mainThread->advance(3s);
  EXPECT_EQ(item->state(), VISDocumentStatePending);
}

TEST_F(DocumentManagerTest, TwoWindowsWithTheSameKeyAreHandledInTurnAndTheLastTitleStays) {
  std::shared_ptr<VISDocumentManagerItem> item;
  std::string title = registerName("Report", &item);
  system->setWindows(
      {FakeSystem::window(title + ".docx - A", 1), FakeSystem::window(title + ".docx - B", 2)});
  mainThread->advance(1s);
  EXPECT_EQ(owner->events(), (std::vector<std::string>{"opened Report (ODA-0001).docx - A",
                                                       "opened Report (ODA-0001).docx - B"}));
  EXPECT_EQ(item->windowTitle(), "Report (ODA-0001).docx - B");
  EXPECT_EQ(manager->trackedCount(), 2u);
}

TEST_F(DocumentManagerTest, AfterTheLastCloseStopTrackingIsLoggedAndNoTicksRun) {
  std::string title = registerName("Report");
  system->setWindows({FakeSystem::window(title + ".txt - Test Editor", 9)});
  mainThread->advance(1s);
  system->setWindows({});
  mainThread->advance(1s);
  auto messages = log->messages();
  auto closed = std::find(messages.begin(), messages.end(),
                          "CLOSED: 'Report (ODA-0001).txt - Test Editor' has been closed in "
                          "application (9)");
  ASSERT_NE(closed, messages.end());
  ASSERT_GE(messages.end() - closed, 3);
  EXPECT_EQ(*(closed + 1), "");
  EXPECT_EQ(*(closed + 2), "STOP TRACKING " + std::string(100, '-'));
  EXPECT_EQ(mainThread->timerCount(), 0u);
  int reads = system->windowReads;
  mainThread->advance(10s);
  EXPECT_EQ(system->windowReads, reads);
  EXPECT_FALSE(manager->timerRunning());
}

TEST_F(DocumentManagerTest, LinesCarryTheManagersIdentifier) {
  registerName("Report");
  for (const auto& line : log->lines()) EXPECT_EQ(line.identifier, "   Document Manager   ");
  EXPECT_TRUE(log->contains("START TRACKING " + std::string(99, '-')));
}

// Windows are found by the unique title anywhere in their titles: "Report (ODA-0001)" lies inside
// "My Report (ODA-0001).txt". A tag number therefore belongs to one document only, whatever the
// names, whether the other document is still pending or already open.
TEST_F(DocumentManagerTest, ATagBelongsToOneDocumentWhateverTheNames) {
  const struct {
    const char* name;
    bool firstWindowOpen;  // the first document's window is open when the second registers
  } cases[] = {{"first document open", true}, {"first document pending", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto second = std::make_shared<RecordingOwner>();
    std::string first = registerName("My Report");
    EXPECT_EQ(first, "My Report (ODA-0001)");
    const std::string window = first + ".txt - Editor";
    if (c.firstWindowOpen) {
      system->setWindows({FakeSystem::window(window, 10)});
      mainThread->advance(1s);
      ASSERT_EQ(manager->trackedCount(), 1u);
    }
    std::string title;
    std::shared_ptr<VISDocumentManagerItem> item;
    ASSERT_TRUE(manager->registerUniquelyNamedDocument("Report", &title, second, &item));
    EXPECT_EQ(title, "Report (ODA-0002)");
    system->setWindows({FakeSystem::window(window, 10)});
    mainThread->advance(2s);
    EXPECT_EQ(item->state(), VISDocumentStatePending) << "opened by the other document's window";
    system->setWindows({});
    mainThread->advance(1s);
    EXPECT_TRUE(second->events().empty()) << ::testing::PrintToString(second->events());
    EXPECT_EQ(item->state(), VISDocumentStatePending);
    EXPECT_EQ(manager->pendingCount(), 1u);
    manager->unregisterPendingDocument(title, second);
  }
}

// A window that shows a tag, of a document no job holds yet (one a later login brings back),
// keeps that number from every name.
TEST_F(DocumentManagerTest, ATagShownInAnyWindowIsTaken) {
  system->setWindows({FakeSystem::window("My Report (ODA-0001).txt - Editor", 10)});
  EXPECT_EQ(registerName("Report"), "Report (ODA-0002)");
  EXPECT_EQ(registerName("Other"), "Other (ODA-0003)");
}

// A restarted agent brings back documents whose files, and maybe windows, carry their tags.
TEST_F(DocumentManagerTest, ReactivatedTitlesKeepTheirTagsAndMeetNoLiveOne) {
  auto reactivated = std::make_shared<VISDocumentManagerItem>();
  reactivated->setOwner(owner);
  VISError error;
  ASSERT_TRUE(manager->reserveReactivatedTitle("Report (ODA-0001)", reactivated, &error))
      << error.description;
  // No registration takes the number while the job has not handed its item back yet.
  EXPECT_EQ(registerName("My Report"), "My Report (ODA-0002)");
  // A tag already held by a live document is refused.
  auto other = std::make_shared<VISDocumentManagerItem>();
  EXPECT_FALSE(manager->reserveReactivatedTitle("Report (ODA-0002)", other, &error));
  EXPECT_EQ(error.code, 1000);
  EXPECT_EQ(error.description,
            "The tag of 'Report (ODA-0002)' belongs to the document 'My Report (ODA-0002)'");
  EXPECT_FALSE(manager->reserveReactivatedTitle("Other (ODA-0001)", other, &error));
  // Handing the item back turns the reservation into the pending entry; the number stays held.
  manager->updatePendingState(reactivated, "Report (ODA-0001)", true);
  EXPECT_EQ(manager->reservedCount(), 0u);
  EXPECT_EQ(manager->pendingCount(), 2u);
  EXPECT_EQ(registerName("Report"), "Report (ODA-0003)");
  // A withdrawn reservation frees its number.
  ASSERT_TRUE(manager->reserveReactivatedTitle("Other (ODA-0007)", other, &error));
  manager->unregisterPendingDocument("Other (ODA-0007)", owner);
  EXPECT_EQ(manager->reservedCount(), 0u);
}

// Jobs register and hand back from their own threads while the main thread ticks.
TEST_F(DocumentManagerTest, RegistrationsFromJobThreadsRaceTicksSafely) {
  std::atomic<bool> done{false};
  std::vector<std::thread> jobs;
  for (int t = 0; t < 4; ++t) {
    jobs.emplace_back([this, t] {
      for (int i = 0; i < 50; ++i) {
        std::string title;
        std::shared_ptr<VISDocumentManagerItem> item;
        manager->registerUniquelyNamedDocument("Doc" + std::to_string(t), &title, owner, &item);
        if (i % 2) {
          manager->unregisterPendingDocument(title, owner);
        } else {
          // As on activation: a tracked item's original title is its unique title.
          item->setOriginalTitle(title);
          manager->startTracking(item, false);
        }
      }
    });
  }
  // This thread is the main thread: it ticks while the jobs register.
  std::thread ticks([this, &done] {
    for (int i = 0; !done; ++i) {
      system->setWindows({FakeSystem::window("Doc1 (ODA-0001).txt", 3)});
      mainThread->advance(1s);
      system->setWindows({});
      mainThread->advance(1s);
    }
  });
  for (auto& job : jobs) job.join();
  done = true;
  ticks.join();
  mainThread->advance(5s);
  EXPECT_EQ(manager->pendingCount(), 0u);
}

// The held documents over the fake window list: other windows as the test sets them, then an
// entry for each held name that none of them shows (as the platform's merged list does).
class FakeHeldWindows : public VISHeldWindows {
 public:
  static constexpr long kAgentPid = 77;
  explicit FakeHeldWindows(std::shared_ptr<FakeSystem> system) : system_(std::move(system)) {}
  void setOthers(std::vector<VISWindowInfo> others) {
    others_ = std::move(others);
    publish();
  }
  void hold(const std::string& name) override {
    if (std::find(held_.begin(), held_.end(), name) == held_.end()) held_.push_back(name);
    publish();
  }
  void release(const std::string& name) override {
    std::erase(held_, name);
    released.push_back(name);
    publish();
  }
  bool shownByAnotherSource(const std::string& name) override { return shownIn(name); }
  std::vector<std::string> heldNames() const override { return held_; }
  std::vector<std::string> released;

 private:
  bool shownIn(const std::string& name) const {
    return std::any_of(others_.begin(), others_.end(), [&](const VISWindowInfo& window) {
      return window.name->find(name) != std::string::npos;
    });
  }
  void publish() {
    auto windows = others_;
    for (const auto& name : held_) {
      if (!shownIn(name)) windows.push_back(FakeSystem::window(name, kAgentPid));
    }
    system_->setWindows(windows);
  }
  std::shared_ptr<FakeSystem> system_;
  std::vector<VISWindowInfo> others_;
  std::vector<std::string> held_;
};

// The user's word: the document closes at once, as if its window had gone, whether a window
// showed it or nothing ever did.
TEST_F(DocumentManagerTest, FinishingByTheUsersWordClosesATrackedDocumentAtOnce) {
  std::shared_ptr<VISDocumentManagerItem> item;
  std::string title = registerName("Report", &item);
  system->setWindows({FakeSystem::window(title + ".txt", 42)});
  mainThread->advance(1s);
  ASSERT_EQ(manager->trackedCount(), 1u);

  EXPECT_TRUE(manager->finishEditing(title));
  EXPECT_EQ(item->state(), VISDocumentStateClosed);
  EXPECT_EQ(manager->trackedCount(), 0u);
  EXPECT_EQ(owner->events(), (std::vector<std::string>{"opened Report (ODA-0001).txt",
                                                       "closed Report (ODA-0001).txt"}));
  auto messages = log->messages();
  auto finished = std::find(messages.begin(), messages.end(),
                            "FINISHED: 'Report (ODA-0001)' - the user has finished editing it");
  ASSERT_NE(finished, messages.end());
  EXPECT_EQ(*(finished + 1), "CLOSED: 'Report (ODA-0001).txt' has been closed in application (42)");
  // The window still open opens nothing again, and the ticks end.
  mainThread->advance(1s);
  mainThread->advance(1s);
  EXPECT_EQ(owner->events().size(), 2u);
  EXPECT_FALSE(manager->timerRunning());
  EXPECT_FALSE(manager->finishEditing(title)) << "finished once only";
}

TEST_F(DocumentManagerTest, FinishingADocumentNoWindowShowedClosesItUnderItsUniqueTitle) {
  std::shared_ptr<VISDocumentManagerItem> item;
  std::string title = registerName("Report", &item);
  mainThread->advance(100s);
  EXPECT_TRUE(manager->finishEditing(title));
  EXPECT_EQ(item->state(), VISDocumentStateClosed);
  EXPECT_EQ(item->originalTitle(), title);
  EXPECT_EQ(owner->events(), std::vector<std::string>{"closed Report (ODA-0001)"});
  EXPECT_EQ(manager->pendingCount(), 0u);
  mainThread->advance(200s);
  EXPECT_EQ(owner->events().size(), 1u) << "a finished document never times out";
  EXPECT_FALSE(manager->finishEditing("Other (ODA-0001)"));
}

class HeldDocumentsTest : public DocumentManagerTest {
 protected:
  void SetUp() override {
    DocumentManagerTest::SetUp();
    manager->setHeldWindows(held, [this](const std::string& title) { heard.push_back(title); });
  }
  void tick(int seconds = 1) {
    for (int i = 0; i < seconds; ++i) mainThread->advance(1s);
  }
  std::shared_ptr<FakeHeldWindows> held = std::make_shared<FakeHeldWindows>(system);
  std::vector<std::string> heard;
};

// An editor no source can see: held once the grace period is over, never timed out, and open
// until the user finishes it; finishing drops the held entry and closes it.
TEST_F(HeldDocumentsTest, ADocumentNoSourceShowsIsHeldUntilTheUserFinishesIt) {
  std::shared_ptr<VISDocumentManagerItem> item;
  std::string title = registerName("Report", &item);
  tick(VISDocumentManager::kHoldGraceSeconds - 1);
  EXPECT_TRUE(held->heldNames().empty()) << "held before the grace period was over";
  tick(2);
  EXPECT_EQ(held->heldNames(), std::vector<std::string>{title});
  EXPECT_EQ(heard, std::vector<std::string>{title});
  EXPECT_EQ(item->state(), VISDocumentStateTracking);
  EXPECT_TRUE(log->contains("HELD: 'Report (ODA-0001)' - no window shows it"));
  tick(VISDocumentManager::kTimeoutSeconds + 10);
  EXPECT_EQ(owner->events(), std::vector<std::string>{"opened Report (ODA-0001)"});

  EXPECT_TRUE(manager->finishEditing(title));
  EXPECT_TRUE(held->heldNames().empty());
  EXPECT_EQ(owner->events(),
            (std::vector<std::string>{"opened Report (ODA-0001)", "closed Report (ODA-0001)"}));
  tick(2);
  EXPECT_EQ(owner->events().size(), 2u);
}

TEST_F(HeldDocumentsTest, ADocumentAnotherSourceShowsIsNeverHeldAndClosesWithItsWindow) {
  std::shared_ptr<VISDocumentManagerItem> item;
  std::string title = registerName("Report", &item);
  held->setOthers({FakeSystem::window(title + ".txt - Editor", 42)});
  tick(VISDocumentManager::kHoldGraceSeconds + 2);
  EXPECT_TRUE(held->heldNames().empty());
  EXPECT_TRUE(heard.empty());
  held->setOthers({});
  tick();
  EXPECT_EQ(owner->events(), (std::vector<std::string>{"opened Report (ODA-0001).txt - Editor",
                                                       "closed Report (ODA-0001).txt - Editor"}));
  // A document whose window closed has nothing held to release, and no stale entry is left.
  EXPECT_TRUE(held->heldNames().empty());
}

TEST_F(HeldDocumentsTest, AReactivatedHeldDocumentIsHeldAgainAndARealWindowIsNot) {
  struct Case {
    std::string windowTitle;
    bool heldAgain;
  } cases[] = {{"Report (ODA-0001)", true}, {"Report (ODA-0001).txt - Editor", false}};
  for (const Case& c : cases) {
    heard.clear();
    auto item = std::make_shared<VISDocumentManagerItem>();
    item->setOwner(owner);
    item->setOriginalTitle("Report (ODA-0001)");
    item->setWindowTitle(c.windowTitle);
    item->setState(VISDocumentStateTracking);
    manager->startTracking(item, true);
    EXPECT_EQ(!heard.empty(), c.heldAgain) << c.windowTitle;
    tick();
    // Held: still open; a real window that is gone: closed.
    EXPECT_EQ(item->state(), c.heldAgain ? VISDocumentStateTracking : VISDocumentStateClosed)
        << c.windowTitle;
    if (c.heldAgain) {
      EXPECT_TRUE(manager->finishEditing("Report (ODA-0001)"));
    }
  }
}
}  // namespace
