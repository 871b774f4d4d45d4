#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "DocumentJobTestFixture.h"
#include "jobs/VISJobQueue.h"

namespace {

using namespace std::chrono_literals;

// Every task waits until all of them run: a queue that held one back until another ended would
// leave them all waiting (each gives up after its deadline and reports it).
TEST(JobQueueTest, TasksThatWaitNeverKeepLaterTasksFromStarting) {
  constexpr int kTasks = 12;
  std::atomic<int> started{0};
  std::atomic<int> sawAll{0};
  {
    VISJobQueue queue("JobQueue");
    EXPECT_EQ(queue.label(), "JobQueue");
    for (int i = 0; i < kTasks; ++i) {
      queue.submit([&] {
        ++started;
        if (waitFor([&] { return started.load() == kTasks; }, 20s)) ++sawAll;
      });
    }
  }  // the destructor lets the submitted tasks finish
  EXPECT_EQ(sawAll.load(), kTasks);
}

// The document manager's callbacks may come before the job's thread starts to wait: here the
// window opens and closes while the opener is still busy, and the job must not sleep forever.
TEST_F(DocumentJobTest, CloseReportedBeforeTheJobWaitsIsNotLost) {
  std::promise<std::string> opening;
  std::promise<void> release;
  auto released = release.get_future().share();
  system->onOpen = [&opening, released](const std::string& url) {
    opening.set_value(url);
    released.wait_for(20s);
  };
  start(payload(VISDocumentEditAccess));
  auto url = opening.get_future();
  ASSERT_EQ(url.wait_for(20s), std::future_status::ready);
  std::string local = url.get();
  showWindow(local);
  closeWindows();
  ASSERT_TRUE(log->contains("DOCUMENT MANAGER notification: CLOSED"));
  release.set_value();
  ASSERT_TRUE(waitForJobsToEnd());
  EXPECT_EQ(server->commands(), (std::vector<std::string>{"AM_EDOC", "AM_RDOC"}));
}

// Several edits at once, all named alike: each gets its own counter, none waits for another to
// end, and the ticks on the main thread race the jobs' registrations and callbacks.
TEST_F(DocumentJobTest, ParallelEditsOfSameNamedDocumentsAreTrackedApart) {
  constexpr long kDocuments = 5;
  for (long id = 1; id <= kDocuments; ++id) start(payload(VISDocumentEditAccess, id));
  std::atomic<bool> ticking{true};
  // Ticks while the jobs register, as the main thread would; the virtual clock moves slowly
  // enough that nothing comes near the 180-second limit.
  std::thread mainLoop([&] {
    while (ticking) {
      mainThread->advance(10ms);
      std::this_thread::sleep_for(1ms);
    }
  });
  bool allOpened = waitFor([&] { return system->openedURLs().size() == kDocuments; });
  ticking = false;
  mainLoop.join();
  ASSERT_TRUE(allOpened);

  auto opened = system->openedURLs();
  std::vector<std::string> names;
  std::vector<VISWindowInfo> windows;
  for (const std::string& url : opened) {
    names.push_back(VISPath(url).filename().string());
    windows.push_back(FakeSystem::window(names.back() + " - Editor", kEditorPid));
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Report (ODA-0001).docx", "Report (ODA-0002).docx",
                                             "Report (ODA-0003).docx", "Report (ODA-0004).docx",
                                             "Report (ODA-0005).docx"}));
  system->setWindows(windows);
  mainThread->advance(1s);
  // The first two are changed; every window closes, one per tick.
  writeFile(opened[0], "changed 0\n");
  writeFile(opened[1], "changed 1\n");
  for (std::size_t i = 0; i < windows.size(); ++i) {
    system->setWindows(std::vector<VISWindowInfo>(windows.begin() + i + 1, windows.end()));
    mainThread->advance(1s);
  }
  ASSERT_TRUE(waitForJobsToEnd());

  std::map<std::string, std::vector<std::string>> byDocument;
  for (const auto& call : server->calls()) byDocument[call.document].push_back(call.command);
  ASSERT_EQ(byDocument.size(), static_cast<std::size_t>(kDocuments));
  int uploads = 0;
  for (const auto& [document, commands] : byDocument) {
    ASSERT_EQ(commands.size(), 2u) << document;
    EXPECT_EQ(commands[0], "AM_EDOC") << document;
    if (commands[1] == "AM_PDOC")
      ++uploads;
    else
      EXPECT_EQ(commands[1], "AM_RDOC") << document;
  }
  EXPECT_EQ(uploads, 2);
  EXPECT_TRUE(std::filesystem::is_empty(jobsFolder()));
}

// Without the window-title permission a job lowers its request to viewing while the other
// jobs' duplicate checks compare it (ThreadSanitizer reports a plain field here).
TEST_F(DocumentJobTest, LoweringToViewingRacesNoDuplicateCheck) {
  privacy->granted_ = false;
  auto lowered = payload(VISDocumentEditAccess);
  auto asking = payload(VISDocumentViewAccess);
  std::atomic<bool> checking{true};
  std::atomic<long> checks{0};
  std::thread otherJob([&] {
    while (checking) {
      jobManager->isDocumentAlreadyOpenForCurrentUser(asking, identity);
      ++checks;
    }
  });
  // The checks are under way before the job starts, however late this thread gets to run.
  EXPECT_TRUE(waitFor([&] { return checks.load() > 0; }));
  start(lowered);
  bool ended = waitForJobsToEnd();
  checking = false;
  otherJob.join();
  ASSERT_TRUE(ended);
  EXPECT_GT(checks.load(), 0);
  EXPECT_EQ(lowered->documentAccessType(), VISDocumentViewAccess);
  EXPECT_EQ(server->commands(), std::vector<std::string>{"AM_GDOC"});
}

}  // namespace
