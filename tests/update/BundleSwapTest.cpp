/*
 * Tests replacing an installed application folder with a staged new one, and the clean-up after a
 * replacement that was cut off. The fixture installs 1.0.0 and stages 1.0.1 in a temporary
 * Applications folder; tests then call install or recover and compare the bytes on disk.
 * DyingRenames counts the renames and can throw before a chosen one, which stands for a killed
 * process. The last two tests cover the folder copy on a full disk and the recovery at the agent's
 * start.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/VISTemporaryFolder.h"
#include "update/UpdateTestSupport.h"
#include "update/VISBundleCopy.h"
#include "update/VISBundleRenamer.h"
#include "update/VISBundleSwap.h"

namespace fs = std::filesystem;
using vistest::readFile;
using vistest::writeFile;

namespace {

constexpr const char* kBundle = "Orvia Desktop Agent.app";

// The system's renames, except that the process "dies" (Killed is thrown) just before the
// chosen call, and that the file system may refuse to exchange.
class DyingRenames : public VISBundleRenames {
 public:
  // Derives from nothing, so a handler for std::exception does not catch it and it can travel up
  // to the test as a kill would.
  struct Killed {};
  int dieBefore = 0;  // the number of the call, from 1; 0 never
  bool exchangeRefused = false;
  int calls = 0;

  int exchange(const VISPath& first, const VISPath& second) override {
    // Comes before step(), so a refused exchange is not counted and dieBefore numbers only the
    // renames that follow it.
    if (exchangeRefused) return EINVAL;
    step();
    return real_.exchange(first, second);
  }
  int rename(const VISPath& from, const VISPath& to) override {
    step();
    return real_.rename(from, to);
  }

 private:
  void step() {
    // Counts first, then throws before the real call. With dieBefore 2 the first call makes calls
    // 1 and goes through; the second makes it 2 and leaves the disk untouched. As calls is at
    // least 1 here, 0 never matches.
    if (++calls == dieBefore) throw Killed{};
  }
  VISBundleRenamer real_;
};

using Files = std::map<std::string, std::string>;  // path below the bundle -> bytes

// The number appears in every file, so a folder mixed from two versions equals neither of them.
Files version(const std::string& number) {
  return {{"Contents/version.txt", number},
          {"Contents/MacOS/Orvia Desktop Agent", "agent " + number},
          {"Contents/Resources/index.htm", "<html>" + number + "</html>"}};
}

void make(const fs::path& bundle, const Files& files) {
  for (const auto& [path, bytes] : files) writeFile(bundle / path, bytes);
}

// The files of the bundle, all of them.
Files filesOf(const fs::path& bundle) {
  Files found;
  // With an error code a missing bundle gives an empty map and not an exception, so whole() is
  // simply false when nothing is installed.
  std::error_code code;
  for (fs::recursive_directory_iterator it(bundle, code), end; !code && it != end;
       it.increment(code)) {
    // is_regular_file follows links, so links need their own test; folders and links are left out
    // of the map.
    if (it->is_regular_file() && !it->is_symlink())
      found[it->path().lexically_relative(bundle).string()] = readFile(*it);
  }
  return found;
}

class BundleSwapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    make(installed, version("1.0.0"));
    // The swap object is made only to ask where the copy for "ID" belongs.
    make(swap(nullptr).stagingPath("ID"), version("1.0.1"));
  }
  // Each call makes a new object over the same folder, as a new process would. Nothing carries
  // over but what is on disk, which is why recover() on a fresh one can stand for the next start.
  VISBundleSwap swap(std::shared_ptr<VISBundleRenames> renames) {
    return VISBundleSwap(applications, kBundle, std::move(renames),
                         [this](const std::string& message, long) { lines.push_back(message); });
  }
  // Names with a leading dot, which is where staged copies and old folders are kept. An empty
  // result means that nothing was left behind.
  std::vector<std::string> hidden() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(applications)) {
      if (entry.path().filename().string().front() == '.') names.push_back(entry.path().filename());
    }
    return names;
  }
  // True only for exactly these paths and bytes, so missing, extra and half-written files all
  // fail.
  bool whole(const Files& files) const { return filesOf(installed) == files; }

  vistest::VISTemporaryFolder temp{"vis-swap"};
  fs::path applications = temp.path() / "Applications";
  fs::path installed = applications / kBundle;
  std::vector<std::string> lines;
};

TEST_F(BundleSwapTest, ExchangesTheNewFolderForTheOldOne) {
  auto renames = std::make_shared<DyingRenames>();
  VISError error;
  ASSERT_TRUE(swap(renames).install(swap(nullptr).stagingPath("ID"), "ID", &error))
      << error.description;
  EXPECT_TRUE(whole(version("1.0.1")));
  EXPECT_TRUE(hidden().empty());
  EXPECT_EQ(renames->calls, 1) << "one exchange";
}

TEST_F(BundleSwapTest, WithoutExchangeTwoRenamesDoIt) {
  auto renames = std::make_shared<DyingRenames>();
  renames->exchangeRefused = true;
  ASSERT_TRUE(swap(renames).install(swap(nullptr).stagingPath("ID"), "ID"));
  EXPECT_TRUE(whole(version("1.0.1")));
  EXPECT_TRUE(hidden().empty());
  // Two renames and no third call: the refused exchange is not in the count.
  EXPECT_EQ(renames->calls, 2);
}

TEST_F(BundleSwapTest, NothingInstalledIsOneRename) {
  // With no old folder to keep, the staged copy just has to take the name.
  fs::remove_all(installed);
  ASSERT_TRUE(swap(nullptr).install(swap(nullptr).stagingPath("ID"), "ID"));
  EXPECT_TRUE(whole(version("1.0.1")));
}

TEST_F(BundleSwapTest, ARefusedExchangeKeepsTheOldFolderAndRemovesTheCopy) {
  // Both ways of swapping fail with the same code. The overrides are private here, yet can be
  // called, because access is checked against the base class through which the calls come.
  class ReadOnly : public VISBundleRenames {
    int exchange(const VISPath&, const VISPath&) override { return EROFS; }
    int rename(const VISPath&, const VISPath&) override { return EROFS; }
  };
  VISError error;
  EXPECT_FALSE(
      swap(std::make_shared<ReadOnly>()).install(swap(nullptr).stagingPath("ID"), "ID", &error));
  // The system's own text for EROFS, so the cause reaches the caller unchanged.
  EXPECT_EQ(error.description, "Read-only file system");
  EXPECT_TRUE(whole(version("1.0.0")));
  EXPECT_TRUE(hidden().empty());
}

// Where the process dies, and whether the file system offers an exchange at that time.
struct KillCase {
  std::string name;
  bool exchangeRefused;
  int dieBefore;
};
void PrintTo(const KillCase& kill, std::ostream* out) {
  *out << kill.name;
}

class KilledSwapTest : public BundleSwapTest, public ::testing::WithParamInterface<KillCase> {};

// Killed before each rename and after the last one (while the left-over is removed): the next
// start leaves one whole application installed, the old or the new, and nothing hidden.
TEST_P(KilledSwapTest, LeavesAWholeApplicationAfterTheNextStart) {
  auto renames = std::make_shared<DyingRenames>();
  renames->exchangeRefused = GetParam().exchangeRefused;
  renames->dieBefore = GetParam().dieBefore;
  bool killed = false;
  // Killed unwinds out of install, so the disk stays as it was just before the chosen call.
  try {
    (void)swap(renames).install(swap(nullptr).stagingPath("ID"), "ID");
  } catch (const DyingRenames::Killed&) {
    killed = true;
  }
  // Without this a case whose call number is never reached would pass without testing anything.
  ASSERT_TRUE(killed);
  // Left out for the two renames, since between them the old folder has moved away and the new one
  // has not yet arrived.
  if (!GetParam().exchangeRefused) {
    // One exchange: there is never a moment without an application.
    EXPECT_TRUE(whole(version("1.0.0")) || whole(version("1.0.1")));
  }
  swap(nullptr).recover();
  // Either version will do, as long as it is complete; the number of files found is printed on
  // failure.
  EXPECT_TRUE(whole(version("1.0.0")) || whole(version("1.0.1")))
      << ::testing::PrintToString(filesOf(installed).size());
  EXPECT_TRUE(hidden().empty());
}

// The last case refuses the exchange and dies before call 2: the first rename has been done, the
// second has not.
const KillCase kKills[] = {
    {"BeforeTheExchange", false, 1},
    {"BeforeTheFirstOfTwoRenames", true, 1},
    {"BetweenTheTwoRenames", true, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, KilledSwapTest, ::testing::ValuesIn(kKills),
                         [](const auto& info) { return info.param.name; });

TEST_F(BundleSwapTest, KilledAfterTheSwapTheLeftoverIsRemovedAtTheNextStart) {
  // What install leaves when it dies in its last step: the old folder under a hidden name.
  fs::remove_all(swap(nullptr).stagingPath("ID"));
  // The old folder holds 0.9.0 and the installed one 1.0.0, so the check below shows that a
  // working installation is not replaced by a left-over.
  make(swap(nullptr).oldPath("ID"), version("0.9.0"));
  make(swap(nullptr).stagingPath("CUT"), {{"Contents/version.txt", "1.0"}});  // a copy cut short
  swap(nullptr).recover();
  EXPECT_TRUE(whole(version("1.0.0")));
  EXPECT_TRUE(hidden().empty());
}

TEST_F(BundleSwapTest, WithNothingInstalledTheLatestOldFolderIsPutBack) {
  fs::remove_all(installed);
  make(swap(nullptr).oldPath("A"), version("0.9.0"));
  // Made after A, so it is the later of the two. The fixture's staged 1.0.1 is there as well, and
  // recovery must still choose the old folder over it.
  make(swap(nullptr).oldPath("B"), version("1.0.0"));  // renamed last
  swap(nullptr).recover();
  EXPECT_TRUE(whole(version("1.0.0")));
  EXPECT_TRUE(hidden().empty());
  // Putting a folder back has to leave a trace in the log.
  EXPECT_FALSE(lines.empty());
}

TEST_F(BundleSwapTest, OtherHiddenNamesAreLeftAlone) {
  // Two near misses: one has the right ending but another application's name, the other has the
  // right name but "newer" where a staged copy has "new-". A loose prefix match would delete them.
  writeFile(applications / ".Other.app.new-1/x", "x");
  writeFile(applications / ".Orvia Desktop Agent.app.newer/x", "x");
  swap(nullptr).recover();
  // Only the fixture's own staged copy is gone.
  EXPECT_EQ(hidden().size(), 2u);
  EXPECT_FALSE(fs::exists(swap(nullptr).stagingPath("ID")));
}

TEST(BundleCopyTest, AFullDiskIsReportedAsSuchAndLeavesNoPartialCopy) {
  vistest::VISTemporaryFolder temp{"vis-copy"};
  make(temp.path() / "from.app", version("1.0.1"));
  fs::create_symlink("index.htm", temp.path() / "from.app/Contents/Resources/start.htm");
  // The budget is checked before it is reduced, so a write that starts with anything left goes
  // through whole. From 20, a write of 18 bytes leaves 2, one of 11 still passes and leaves -9,
  // and the next fails with ENOSPC.
  long budget = 20;
  VISBundleCopy copier([&budget](int descriptor, const void* bytes, size_t size) -> ssize_t {
    if (budget <= 0) {
      errno = ENOSPC;
      return -1;
    }
    budget -= static_cast<long>(size);
    return ::write(descriptor, bytes, size);
  });
  VISError error;
  EXPECT_FALSE(copier.copy(temp.path() / "from.app", temp.path() / "to.app", &error));
  EXPECT_EQ(error.description, "No space left on device");
  EXPECT_EQ(error.code, ENOSPC);
  EXPECT_FALSE(fs::exists(temp.path() / "to.app"));

  // Copies to the same target with the ordinary writer, which also shows that the failed attempt
  // left nothing in the way.
  ASSERT_TRUE(VISBundleCopy().copy(temp.path() / "from.app", temp.path() / "to.app", &error))
      << error.description;
  EXPECT_EQ(filesOf(temp.path() / "to.app"), version("1.0.1"));
  // filesOf skips links, so the link is checked here: it must be copied as a link with its
  // relative target, not as the file it leads to.
  EXPECT_EQ(fs::read_symlink(temp.path() / "to.app/Contents/Resources/start.htm"), "index.htm");
}

TEST(BundleSwapAtStartTest, TheAgentsStartPutsRightWhatAnInterruptedInstallerLeftUnlessOneRuns) {
  vistest::VISTemporaryFolder temp{"vis-swap-start"};
  auto system = std::make_shared<vistest::FakeSystem>();
  system->home = temp.path();
  auto application = std::make_shared<vistest::FakeApplication>();
  const fs::path applications = temp.path() / "Applications";
  // No application is installed, only an old folder and a copy whose version file is cut off.
  make(applications / ".Orvia Desktop Agent.app.old-A", version("1.0.0"));
  make(applications / ".Orvia Desktop Agent.app.new-B", {{"Contents/version.txt", "1."}});
  // An Installer at work owns the names (this process stands for it).
  system->running = {VISRunningApplication{static_cast<long>(::getpid()), "Installer"}};
  VISBundleSwap::recoverAtStart(system, application, nullptr);
  // While an Installer runs, the old folder must stay put, as moving it could break a swap still
  // in progress.
  EXPECT_TRUE(fs::exists(applications / ".Orvia Desktop Agent.app.old-A"));
  // With no Installer left, the same call on the same disk has to do the recovery.
  system->running.clear();
  std::vector<std::string> lines;
  VISBundleSwap::recoverAtStart(system, application,
                                [&lines](const std::string& line, long) { lines.push_back(line); });
  EXPECT_EQ(filesOf(applications / "Orvia Desktop Agent.app"), version("1.0.0"));
  EXPECT_FALSE(fs::exists(applications / ".Orvia Desktop Agent.app.new-B"));
  // One start that put a folder back and removed a copy, reported in two lines.
  EXPECT_EQ(lines.size(), 2u);
}

}  // namespace
