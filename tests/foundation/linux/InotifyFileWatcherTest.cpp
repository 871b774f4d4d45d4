#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>

#include "foundation/linux/VISInotifyFileWatcher.h"
#include "support/VISTemporaryFolder.h"
#include "support/VISWaitFor.h"

namespace {

void write(const VISPath& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// Counts the saves of one file; a second file in the same folder is the sync point that shows
// every earlier event has been delivered (inotify keeps the order of one folder's events).
class InotifyFileWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(watcher.watch(
        document, [this] { ++saves; }, &documentWatch));
    ASSERT_TRUE(watcher.watch(
        marker, [this] { ++markers; }, &markerWatch));
  }
  // All events before this call have been handed out once it returns true.
  bool settle() {
    int before = markers;
    write(marker, "x");
    return vistest::waitFor([&] { return markers > before; });
  }

  vistest::VISTemporaryFolder folder;
  VISPath document = folder.path() / "Report (ODA-0001).txt";
  VISPath marker = folder.path() / "marker";
  VISInotifyFileWatcher watcher{nullptr};
  VISFileWatchers::WatchId documentWatch = 0;
  VISFileWatchers::WatchId markerWatch = 0;
  std::atomic<int> saves{0};
  std::atomic<int> markers{0};
};

TEST_F(InotifyFileWatcherTest, WriteInPlaceAndReplaceByRenameAreSaves) {
  write(document, "first");
  ASSERT_TRUE(vistest::waitFor([&] { return saves == 1; }));
  // The way many editors save: a copy beside it, renamed over the file.
  VISPath copy = folder.path() / ".Report (ODA-0001).txt.tmp";
  write(copy, "second");
  ASSERT_EQ(std::rename(copy.c_str(), document.c_str()), 0);
  EXPECT_TRUE(vistest::waitFor([&] { return saves == 2; }));
  ASSERT_TRUE(settle());
  EXPECT_EQ(saves, 2) << "the temporary copy's own write counts as no save of the document";
}

TEST_F(InotifyFileWatcherTest, OtherFilesOfTheFolderAndAnEndedWatchReportNothing) {
  write(folder.path() / ".~lock.Report (ODA-0001).txt#", "lock");
  ASSERT_TRUE(settle());
  EXPECT_EQ(saves, 0);
  watcher.unwatch(documentWatch);
  write(document, "after");
  ASSERT_TRUE(settle()) << "the folder is still watched for the other file";
  EXPECT_EQ(saves, 0);
}

TEST(InotifyFileWatcher, AFolderThatIsGoneCannotBeWatched) {
  VISInotifyFileWatcher watcher(nullptr);
  VISError error;
  VISFileWatchers::WatchId id = 0;
  EXPECT_FALSE(watcher.watch(
      "/nonexistent-folder-of-the-test/file.txt", [] {}, &id, &error));
  EXPECT_NE(error.description.find("/nonexistent-folder-of-the-test"), std::string::npos)
      << error.description;
}

}  // namespace
