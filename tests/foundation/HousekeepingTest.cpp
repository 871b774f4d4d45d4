/*
 * Runs the downloads clean-up on real files in a temporary home and checks both what is left on
 * disk and what was logged. The fixture hands its recording log and file wrapper to the
 * housekeeping object and keeps hold of both, so a test can name entries that refuse to go before
 * the run and read the log after it.
 */
#include <gtest/gtest.h>

#include <set>

#include "foundation/FoundationTestSupport.h"
#include "foundation/VISApplicationWrapper.h"
#include "foundation/VISErrors.h"
#include "foundation/VISFileIOWrapper.h"
#include "foundation/VISHousekeeping.h"
#include "foundation/VISPointerHelpers.h"
#include "support/VISRecordingLog.h"

namespace {

namespace fs = std::filesystem;

using vistest::VISRecordingLog;

// A file wrapper whose removal of the named entries fails, as for a locked file.
class StubbornFiles : public VISFileIOWrapper {
 public:
  std::set<std::string> undeletable;
  // Compares only the last path component, so a name is refused at whatever depth it lies.
  // Everything else goes through the real removal.
  bool removeItemAtPath(const VISPath& path, VISError* error = nullptr) override {
    if (undeletable.count(path.filename().string())) {
      VISPointerHelpers::set(error,
                             VISError::make(VISError::kPosixDomain, 1, "Operation not permitted"));
      return false;
    }
    return VISFileIOWrapper::removeItemAtPath(path, error);
  }
};

class HousekeepingTest : public testing::Test {
 protected:
  // Declared first, so the environment is redirected before the wrappers below are built and is
  // restored only after they are gone.
  TemporaryHome home;
  std::shared_ptr<VISRecordingLog> log = std::make_shared<VISRecordingLog>();
  std::shared_ptr<StubbornFiles> files = std::make_shared<StubbornFiles>();
  std::shared_ptr<VISApplicationWrapper> application = std::make_shared<VISApplicationWrapper>();
  VISHousekeeping housekeeping{log, files, application};
  VISPath downloads() const { return *application->downloadsPath(); }
  std::string cleanupEntry() const { return "Cleanup downloads folder at " + downloads().string(); }
};

TEST_F(HousekeepingTest, EmptiesTheDownloadsFolderAndKeepsIt) {
  writeFile(downloads() / "a.docx", "a");
  writeFile(downloads() / "x" / "b.pdf", "b");
  writeFile(downloads() / "x" / "y" / "c.txt", "c");
  housekeeping.cleanDownloadsFolder();
  EXPECT_TRUE(fs::is_directory(downloads()));
  EXPECT_TRUE(fs::is_empty(downloads()));
  ASSERT_EQ(log->lines().size(), 1u);
  EXPECT_EQ(log->lines()[0].message, cleanupEntry());
  EXPECT_EQ(log->lines()[0].indentation, 1L);
}

// The test never makes the folder. The clean-up must announce itself all the same, report no error
// and not create the folder.
TEST_F(HousekeepingTest, MissingDownloadsFolderOnlyLogsTheCleanup) {
  housekeeping.cleanDownloadsFolder();
  ASSERT_EQ(log->lines().size(), 1u);
  EXPECT_EQ(log->lines()[0].message, cleanupEntry());
  EXPECT_FALSE(fs::exists(downloads()));
}

TEST_F(HousekeepingTest, UndeletableEntriesAreLoggedAndTheRestStillGoes) {
  writeFile(downloads() / "locked.docx", "l");
  writeFile(downloads() / "free.docx", "f");
  writeFile(downloads() / "held" / "inner.pdf", "i");
  writeFile(downloads() / "other" / "z.txt", "z");
  // "held" is a folder: its content can go, but the removal of the folder itself is refused.
  files->undeletable = {"locked.docx", "held"};
  housekeeping.cleanDownloadsFolder();
  EXPECT_TRUE(fs::exists(downloads() / "locked.docx"));
  EXPECT_TRUE(fs::is_directory(downloads() / "held"));
  EXPECT_FALSE(fs::exists(downloads() / "held" / "inner.pdf")) << "emptied depth first";
  EXPECT_FALSE(fs::exists(downloads() / "free.docx"));
  EXPECT_FALSE(fs::exists(downloads() / "other"));
  // Compared as a set because the order in which a directory lists its entries is unspecified.
  std::set<std::string> messages;
  for (const auto& line : log->lines()) messages.insert(line.message);
  EXPECT_EQ(messages,
            (std::set<std::string>{cleanupEntry(),
                                   "Cannot cleanup file locked.docx : Operation not permitted",
                                   "Cannot cleanup directory held : Operation not permitted"}));
}

TEST_F(HousekeepingTest, LinkedFolderIsRemovedWithoutEmptyingItsTarget) {
  TemporaryFolder outside;
  writeFile(outside.path() / "precious.txt", "keep");
  fs::create_directories(downloads());
  fs::create_directory_symlink(outside.path(), downloads() / "link");
  housekeeping.cleanDownloadsFolder();
  // symlink_status looks at the link itself; a plain exists() would follow it and report on the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(downloads() / "link")));
  EXPECT_EQ(readFile(outside.path() / "precious.txt"), "keep");
}

TEST_F(HousekeepingTest, ListingFailureStopsWithoutALogEntry) {
  // Calls the inner step directly, so not even the clean-up entry that cleanDownloadsFolder writes
  // is expected.
  housekeeping.removeItemsInDirectory(downloads() / "missing");
  EXPECT_TRUE(log->lines().empty());
}

TEST(HousekeepingShared, IsOneInstance) {
  // Set up before the first call, so that a path looked up while the instance is made lies in the
  // temporary home.
  TemporaryHome home;
  EXPECT_EQ(VISHousekeeping::sharedInstance(), VISHousekeeping::sharedInstance());
}

}  // namespace
