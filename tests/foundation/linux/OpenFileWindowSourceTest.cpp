/*
 * Checks a window source that lists tagged documents below a jobs folder as windows of the process
 * holding them open. The fixture makes one tagged document and one state file, and Holder child
 * processes keep the document open. Each read() is one reading, and the source carries state from
 * one to the next, so the number and order of read() calls is part of what is being tested.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/linux/VISOpenFileWindowSource.h"
#include "support/VISTemporaryFolder.h"
#include "support/VISWaitFor.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

TEST(OpenFileWindowSourceNameTest, OnlyTaggedDocumentsCount) {
  struct Case {
    const char* name;
    std::optional<std::string> title;
  };
  // A title is the name without its last extension, and the tag has to end it: "archive.tar
  // (ODA-0012).gz" gives "archive.tar (ODA-0012)", while "Report (ODA-0001).txt.test-editor"
  // leaves "Report (ODA-0001).txt", which ends in no tag. "~$Report (ODA-0001).docx" would pass
  // that rule, so its prefix has to rule it out.
  const Case cases[] = {
      {"Report (ODA-0001).txt", "Report (ODA-0001)"},
      {"Report (ODA-0001)", "Report (ODA-0001)"},
      {"archive.tar (ODA-0012).gz", "archive.tar (ODA-0012)"},
      {"Report.txt", std::nullopt},
      {"Report (ODA-001).txt", std::nullopt},
      {"Report (ODA-00x1).txt", std::nullopt},
      {".~lock.Report (ODA-0001).txt#", std::nullopt},
      {"~$Report (ODA-0001).docx", std::nullopt},
      {".Report (ODA-0001).txt.swp", std::nullopt},
      {"Report (ODA-0001).txt.test-editor", std::nullopt},
      {"data.json", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VISOpenFileWindowSource::taggedTitle(c.name), c.title) << c.name;
  }
}

// A process that holds a file open on its standard input until it is stopped.
class Holder {
 public:
  explicit Holder(const fs::path& file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file is opened in the child as descriptor 0, so the test process never holds it itself.
    // The document must exist by then, as O_RDONLY creates nothing.
    posix_spawn_file_actions_addopen(&actions, 0, file.c_str(), O_RDONLY, 0);
    char program[] = "sleep";
    char seconds[] = "300";
    char* arguments[] = {program, seconds, nullptr};
    if (posix_spawnp(&pid_, "sleep", &actions, nullptr, arguments, environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Holder() { stop(); }
  // Waiting for the child after the signal means its descriptors are closed on return, so the next
  // reading can't find it. Clearing pid_ makes the destructor's second call do nothing instead of
  // signalling a number that may belong to another process.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
};

class OpenFileWindowSourceTest : public testing::Test {
 protected:
  void SetUp() override {
    jobs_ = folder_.path() / "Jobs";
    // As a document job keeps them: its state in its folder, the document in one below it.
    fs::create_directories(jobs_ / "job-1" / "document-7");
    document_ = jobs_ / "job-1" / "document-7" / "Report (ODA-0001).txt";
    std::ofstream(document_) << "text\n";
    std::ofstream(jobs_ / "job-1" / "data.json") << "{}\n";
  }
  // The argument stands for windows already found elsewhere; by default there are none.
  std::vector<VISWindowInfo> read(const std::vector<VISWindowInfo>& before = {}) {
    return source_.windows(false, before);
  }
  // The source is read as a tick would, until it lists the document (or stops listing it).
  bool listedWithin(bool listed) {
    // Each poll is a full reading, so waiting for false also uses up the readings that a close
    // takes.
    return vistest::waitFor([&] { return !read().empty() == listed; });
  }

  vistest::VISTemporaryFolder folder_{"vis-open-files"};
  fs::path jobs_;
  fs::path document_;
  // The lambda looks at jobs_ on each call. A copy taken here would be empty, because SetUp fills
  // the path only after the members are built.
  VISOpenFileWindowSource source_{[this] { return std::optional<fs::path>(jobs_); }};
};

TEST_F(OpenFileWindowSourceTest, AFileHeldOpenIsAWindowOfItsHolderUntilTwoReadingsWithout) {
  EXPECT_TRUE(source_.available());
  EXPECT_TRUE(read().empty()) << "nobody holds the document yet";
  Holder holder(document_);
  ASSERT_GT(holder.pid(), 0);
  ASSERT_TRUE(listedWithin(true));
  std::vector<VISWindowInfo> windows = read();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0].name, std::string("Report (ODA-0001).txt"));
  EXPECT_EQ(windows[0].ownerPID, holder.pid());
  EXPECT_EQ(windows[0].ownerName, "sleep");

  holder.stop();
  // These two readings must directly follow stop(). Another one in between would use up the
  // reading that still lists the document, and this expectation would fail.
  EXPECT_EQ(read().size(), 1u) << "one reading without a holder is not yet a close";
  EXPECT_TRUE(read().empty()) << "two readings without a holder close the document";
}

TEST_F(OpenFileWindowSourceTest, ALockFileBesideKeepsTheDocumentOpen) {
  // The lock names are those of different editors, each beside a document that no process has
  // open.
  for (const std::string lock :
       {".~lock.Report (ODA-0001).txt#", "~$Report (ODA-0001).txt", ".Report (ODA-0001).txt.swp"}) {
    std::ofstream(document_.parent_path() / lock) << "lock\n";
    std::vector<VISWindowInfo> windows = read();
    ASSERT_EQ(windows.size(), 1u) << lock;
    EXPECT_EQ(windows[0].name, std::string("Report (ODA-0001).txt"));
    EXPECT_EQ(windows[0].ownerPID, getpid()) << "a lock file names no process";
    fs::remove(document_.parent_path() / lock);
    // As with a stopped holder, the first reading without the lock still lists the document and
    // the second drops it. That also leaves an empty list for the next lock name.
    EXPECT_EQ(read().size(), 1u) << lock;
    EXPECT_TRUE(read().empty()) << lock;
  }
}

TEST_F(OpenFileWindowSourceTest, AWindowShowingTheDocumentComesFirst) {
  Holder holder(document_);
  ASSERT_TRUE(listedWithin(true));
  VISWindowInfo window;
  window.name = "Report (ODA-0001).txt - Editor";
  window.ownerPID = 7;
  // The wait above proved that the source would list the document by itself. The given window has
  // another owner than the holder, so it is its name, which contains the document's, that keeps a
  // second entry out.
  EXPECT_TRUE(read({window}).empty());
  // The agent's own reads of the file (its checksum) never count.
  holder.stop();
  ASSERT_TRUE(listedWithin(false));
  std::ifstream own(document_);
  EXPECT_TRUE(read().empty());
  EXPECT_TRUE(read().empty());
}

// Editors save by writing a new file and renaming it over the old one: the path names another
// file then, and whoever opens that one holds the document.
TEST_F(OpenFileWindowSourceTest, AFileSavedByRenameIsFollowedUnderItsPath) {
  // Reading before the rename lets the source meet the first file, so that the path changes its
  // file between two readings.
  EXPECT_TRUE(read().empty());
  const fs::path saved = document_.parent_path() / "saving.tmp";
  std::ofstream(saved) << "new text\n";
  fs::rename(saved, document_);
  EXPECT_TRUE(read().empty());
  Holder holder(document_);
  ASSERT_TRUE(listedWithin(true));
  EXPECT_EQ(read()[0].ownerPID, holder.pid());
  std::ofstream(saved) << "newer text\n";
  fs::rename(saved, document_);
  // The holder keeps the replaced file, which is no longer the document.
  EXPECT_TRUE(listedWithin(false));
  Holder next(document_);
  ASSERT_TRUE(listedWithin(true));
  EXPECT_EQ(read()[0].ownerPID, next.pid());
}

TEST_F(OpenFileWindowSourceTest, WithoutAJobsFolderNothingIsFollowed) {
  // An empty optional means there is no jobs folder at all, which makes the source unavailable
  // rather than merely empty.
  VISOpenFileWindowSource none([] { return std::optional<fs::path>(); });
  EXPECT_FALSE(none.available());
  EXPECT_TRUE(none.windows(false, {}).empty());
}

}  // namespace
