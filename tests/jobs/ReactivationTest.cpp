#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <regex>
#include <thread>

#include "DocumentJobTestFixture.h"

namespace {

using namespace std::chrono_literals;

// What a stopped agent leaves behind: an edit job whose window was being tracked. The job is run
// for real up to that point, its folder copied, and after it has ended the copy is put back and
// the agent "restarted" (new job and document managers).
class ReactivationTest : public DocumentJobTest {
 public:
  void SetUp() override {
    DocumentJobTest::SetUp();
    auto job = start(payload(VISDocumentEditAccess));
    localFile = waitForOpened();
    showWindow(localFile);
    uniqueId = job->uniqueId();
    VISPath copy = home.path() / "left-on-disk";
    std::filesystem::copy(jobFolder(), copy, std::filesystem::copy_options::recursive);
    closeWindows();
    ASSERT_TRUE(waitForJobsToEnd());
    std::filesystem::copy(copy, jobFolder(), std::filesystem::copy_options::recursive);
    server->clear();
    startAgent();
    windowTitle = VISPath(localFile).filename().string() + " - Editor";
  }

  VISPath jobFolder() const { return jobsFolder() / uniqueId; }
  VISPath stateFile() const { return jobFolder() / "data.json"; }

  // Changes the persisted state text (a member of another identity, another class, state).
  void rewriteState(const std::string& pattern, const std::string& replacement) {
    std::string text = readFile(stateFile());
    std::string changed = std::regex_replace(text, std::regex(pattern), replacement);
    ASSERT_NE(text, changed) << "nothing matched " << pattern << " in " << text;
    writeFile(stateFile(), changed);
  }

  std::shared_ptr<FakeCommunications> login(const std::string& url, long userId, long domainId,
                                            const std::string& sessionId) {
    return std::make_shared<FakeCommunications>(makeIdentity(url, userId, domainId, sessionId),
                                                server);
  }
  std::shared_ptr<FakeCommunications> sameUserNewSession() {
    return login(kServerURL, 11, 3, "SESSION-B");
  }

  // Index of the first log line equal to `text` at or after `from`; -1 when there is none.
  long lineIndex(const std::string& text, long from = 0) const {
    auto messages = log->messages();
    for (long i = from; i < static_cast<long>(messages.size()); ++i) {
      if (messages[i] == text) return i;
    }
    return -1;
  }

  std::string uniqueId;
  std::string localFile;
  std::string windowTitle;
};

TEST_F(ReactivationTest, SameUserWithANewSessionFollowsTheOpenWindowAndUploadsWithTheNewSession) {
  system->setWindows({FakeSystem::window(windowTitle, kEditorPid)});
  jobManager->reactivateBackgroundJobs(sameUserNewSession());
  EXPECT_EQ(jobManager->activeBackgroundJobCount(), 1u);
  long loading = lineIndex("Loading persisted job at '" + uniqueId + "/data.json'...");
  long adding = lineIndex("Adding persisted job " + uniqueId + " for current connection", loading);
  long header = lineIndex("REACTIVATION", adding);
  EXPECT_TRUE(loading >= 0 && adding > loading && header > adding);
  EXPECT_EQ(lineIndex("Found 1 persisted job(s) on disk", header), header + 1);
  ASSERT_TRUE(waitFor([&] { return documentManager->trackedCount() == 1; }));
  EXPECT_TRUE(log->contains("Reactivation mode is 'Tracking'"));

  // Still open: the ticks find it and nothing happens.
  mainThread->advance(3s);
  EXPECT_TRUE(server->calls().empty());

  writeFile(localFile, "changed after the restart\n");
  closeWindows();
  ASSERT_TRUE(waitForJobsToEnd());
  auto calls = server->calls();
  ASSERT_EQ(server->commands(), (std::vector<std::string>{"AM_PDOC"}));
  EXPECT_EQ(calls[0].sessionId, "SESSION-B");
  EXPECT_EQ(calls[0].data, "changed after the restart\n");
  EXPECT_FALSE(std::filesystem::exists(jobFolder()));
}

TEST_F(ReactivationTest, WindowClosedWhileTheAgentWasDownIsUploadedAtTheFirstTick) {
  writeFile(localFile, "changed while the agent was down\n");
  jobManager->reactivateBackgroundJobs(sameUserNewSession());
  ASSERT_TRUE(waitFor([&] { return documentManager->trackedCount() == 1; }));
  mainThread->advance(1s);
  ASSERT_TRUE(waitForJobsToEnd());
  EXPECT_EQ(server->commands(), (std::vector<std::string>{"AM_PDOC"}));
}

TEST_F(ReactivationTest, AnotherIdentityIsIgnoredAndLeftOnDiskUntilItsOwnLogin) {
  struct Case {
    const char* name;
    std::string url;
    long userId;
    long domainId;
  };
  const Case cases[] = {
      {"other user", kServerURL, 12, 3},
      {"other domain", kServerURL, 11, 4},
      {"other server", "http://127.0.0.2:9/orvia", 11, 3},
  };
  const std::string before = readFile(stateFile());
  for (const Case& c : cases) {
    jobManager->reactivateBackgroundJobs(login(c.url, c.userId, c.domainId, "OTHER"));
    EXPECT_EQ(jobManager->activeBackgroundJobCount(), 0u) << c.name;
    EXPECT_TRUE(
        log->contains("Ignoring persisted job " + uniqueId + ".  Not for current connection"))
        << c.name;
    EXPECT_TRUE(log->contains("Found 0 persisted job(s) on disk")) << c.name;
    EXPECT_EQ(readFile(stateFile()), before) << c.name;
    EXPECT_TRUE(std::filesystem::exists(localFile)) << c.name;
  }
  EXPECT_TRUE(server->calls().empty());

  jobManager->reactivateBackgroundJobs(sameUserNewSession());
  EXPECT_EQ(jobManager->activeBackgroundJobCount(), 1u);
  // The job registers its window on its own thread; a tick before that finds nothing to track.
  ASSERT_TRUE(waitFor([&] { return documentManager->trackedCount() == 1; }));
  mainThread->advance(1s);
  ASSERT_TRUE(waitForJobsToEnd());
  EXPECT_EQ(server->commands(), (std::vector<std::string>{"AM_RDOC"}));
}

TEST_F(ReactivationTest, SecondReactivationOfTheSameLoginDoesNotStartTheJobAgain) {
  system->setWindows({FakeSystem::window(windowTitle, kEditorPid)});
  auto connection = sameUserNewSession();
  jobManager->reactivateBackgroundJobs(connection);
  jobManager->reactivateBackgroundJobs(connection);
  EXPECT_EQ(jobManager->activeBackgroundJobCount(), 1u);
  writeFile(localFile, "changed\n");
  ASSERT_TRUE(waitFor([&] { return documentManager->trackedCount() == 1; }));
  closeWindows();
  ASSERT_TRUE(waitForJobsToEnd());
  EXPECT_EQ(server->commands(), (std::vector<std::string>{"AM_PDOC"}));
}

TEST_F(ReactivationTest, StateOfAnotherJobClassIsRefusedAndLeftOnDisk) {
  rewriteState(R"("\$type"\s*:\s*"VISDocumentJob")", R"("$type": "VISSendEmailJob")");
  jobManager->reactivateBackgroundJobs(sameUserNewSession());
  EXPECT_TRUE(log->contains("Failed to deserialize persistent job: "));
  EXPECT_TRUE(log->contains("Found 0 persisted job(s) on disk"));
  EXPECT_EQ(jobManager->activeBackgroundJobCount(), 0u);
  EXPECT_TRUE(std::filesystem::exists(stateFile()));
}

// The job removes the folder its uniqueId names when it ends: an id that names anything but the
// folder the state was found in must not get that far.
TEST_F(ReactivationTest, StateWhoseUniqueIdDoesNotNameItsFolderIsRefusedAndNothingIsRemoved) {
  const VISPath bystander = jobsFolder() / "other-job" / "keep.txt";
  std::filesystem::create_directories(bystander.parent_path());
  writeFile(bystander, "another job's file");
  const std::string original = readFile(stateFile());
  const struct {
    const char* name;
    std::string id;
  } cases[] = {
      {"empty", ""},
      {"the parent folder", ".."},
      {"another job's folder", "other-job"},
      {"a path", "other-job/../.."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(stateFile(), original);
    rewriteState("\"uniqueId\"\\s*:\\s*\"" + uniqueId + "\"", "\"uniqueId\": \"" + c.id + "\"");
    jobManager->reactivateBackgroundJobs(sameUserNewSession());
    EXPECT_TRUE(log->contains("Failed to deserialize persistent job: The job's uniqueId '" + c.id +
                              "' does not name its folder '" + uniqueId + "'"));
    EXPECT_EQ(jobManager->activeBackgroundJobCount(), 0u);
    EXPECT_TRUE(std::filesystem::exists(stateFile()));
    EXPECT_TRUE(std::filesystem::exists(bystander));
  }
  // A state file directly in the Jobs folder belongs to no job folder at all.
  writeFile(stateFile(), original);
  std::filesystem::rename(stateFile(), jobsFolder() / "data.json");
  jobManager->reactivateBackgroundJobs(sameUserNewSession());
  EXPECT_TRUE(log->contains("Failed to deserialize persistent job: The job's uniqueId '" +
                            uniqueId + "' does not name its folder ''"));
  EXPECT_EQ(jobManager->activeBackgroundJobCount(), 0u);
  EXPECT_TRUE(std::filesystem::exists(jobFolder()));
}

// A state file that is no plain file of the Jobs folder, too large to be one, or that names a
// document state there is none of: logged, left on disk, skipped; the login goes on.
TEST_F(ReactivationTest, StateThatIsNoPlainFileOrNamesNoStateIsSkippedAndLeftOnDisk) {
  const std::string original = readFile(stateFile());
  const VISPath outside = home.path() / "state-outside.json";
  struct Case {
    const char* name;
    std::function<void()> make;
    std::string line;
  };
  auto replaceState = [this](const std::function<void(const VISPath&)>& make) {
    return [this, make] {
      std::filesystem::remove(stateFile());
      make(stateFile());
    };
  };
  auto withState = [this, original](const std::string& value) {
    return [this, original, value] {
      writeFile(stateFile(), original);
      rewriteState(R"("documentState"\s*:\s*2)", "\"documentState\": " + value);
    };
  };
  const std::string unreadable = "Failed to read persistent job: ";
  const std::string refused = "Failed to deserialize persistent job: The documentState ";
  const Case cases[] = {
      {"FIFO",
       replaceState([](const VISPath& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }),
       unreadable + "Not a regular file: "},
      {"link to /dev/zero", replaceState([](const VISPath& file) {
         std::filesystem::create_symlink("/dev/zero", file);
       }),
       unreadable + "The file leads out of "},
      {"link to a state outside the Jobs folder", replaceState([&](const VISPath& file) {
         writeFile(outside, original);
         std::filesystem::create_symlink(outside, file);
       }),
       unreadable + "The file leads out of "},
      {"a state padded beyond 16 MiB", replaceState([&](const VISPath& file) {
         writeFile(file, original + std::string(VISJobManager::kStateFileLimit, ' '));
       }),
       unreadable + "The file is larger than 16777216 bytes: "},
      {"documentState 99", withState("99"), refused + "99 names no state"},
      {"documentState 1e300", withState("1e300"), refused + "1e+300 names no state"},
      {"documentState -1", withState("-1"), refused + "-1 names no state"},
      {"documentState 2.5", withState("2.5"), refused + "2.5 names no state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    const long before = static_cast<long>(log->messages().size());
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    auto jobs = jobManager;
    auto connection = sameUserNewSession();
    std::thread([jobs, connection, done] {
      jobs->reactivateBackgroundJobs(connection);
      done->set_value();
    }).detach();
    if (finished.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "the login hangs on the state file";
      // A writer lets a reader blocked on the FIFO go.
      int fd = ::open(stateFile().c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      finished.wait();
    }
    EXPECT_GE(lineIndex("Found 0 persisted job(s) on disk", before), 0);
    bool logged = false;
    for (const auto& line : log->messages()) logged |= line.rfind(c.line, 0) == 0;
    EXPECT_TRUE(logged) << c.line;
    EXPECT_EQ(jobManager->activeBackgroundJobCount(), 0u);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(stateFile())));
    EXPECT_TRUE(std::filesystem::exists(localFile));
    EXPECT_TRUE(server->calls().empty());
  }
}

TEST_F(ReactivationTest, UnreadableStateIsLoggedAndTheNextFileStillLoads) {
  fileIO->fail("read", [](const VISPath& p) { return p.filename() == "data.json"; });
  jobManager->reactivateBackgroundJobs(sameUserNewSession());
  EXPECT_TRUE(log->contains("Failed to read persistent job: read refused"));
  EXPECT_EQ(jobManager->activeBackgroundJobCount(), 0u);
  EXPECT_TRUE(std::filesystem::exists(stateFile()));
}

// While the agent was down, nothing held the left job's tag "(ODA-0001)"; a document opened
// before that job's login takes it. Brought back then, the pending "Report (ODA-0001)" would be
// taken as open in the window "My Report (ODA-0001).docx" and released when it closes. It waits
// on disk instead, and the next login brings it back.
TEST_F(ReactivationTest, ADocumentWhoseTagIsLiveWaitsOnDiskForTheNextLogin) {
  rewriteState(R"("documentState"\s*:\s*2)", "\"documentState\": 1");
  server->fileName = "My Report.docx";
  start(payload(VISDocumentEditAccess, 8));
  const std::string liveFile = waitForOpened(2);
  ASSERT_EQ(VISPath(liveFile).filename(), "My Report (ODA-0001).docx");
  showWindow(liveFile);

  jobManager->reactivateBackgroundJobs(sameUserNewSession());
  EXPECT_TRUE(log->contains("Not reactivating persisted job " + uniqueId +
                            ": The tag of 'Report (ODA-0001)' belongs to the document 'My Report "
                            "(ODA-0001)'. It stays on disk for a later login"));
  EXPECT_EQ(jobManager->activeBackgroundJobCount(), 1u);
  closeWindows();
  ASSERT_TRUE(waitForJobsToEnd());
  EXPECT_EQ(server->commands(), (std::vector<std::string>{"AM_EDOC", "AM_RDOC"}));
  EXPECT_TRUE(std::filesystem::exists(stateFile()));
  EXPECT_TRUE(std::filesystem::exists(localFile));

  server->clear();
  jobManager->reactivateBackgroundJobs(sameUserNewSession());
  EXPECT_EQ(jobManager->activeBackgroundJobCount(), 1u);
  ASSERT_TRUE(waitFor([&] { return documentManager->pendingCount() == 1; }));
  showWindow(localFile);
  writeFile(localFile, "edited after all\n");
  closeWindows();
  ASSERT_TRUE(waitForJobsToEnd());
  ASSERT_EQ(server->commands(), (std::vector<std::string>{"AM_PDOC"}));
  EXPECT_EQ(server->calls()[0].data, "edited after all\n");
}

// A job read back enters the course at the row of its persisted state.
TEST_F(ReactivationTest, PersistedStateDecidesWhereTheJobGoesOn) {
  struct Case {
    const char* name;
    int state;
    bool changeFile;
    bool windowComesAndGoes;  // the application shows the document after the restart
    std::vector<std::string> commands;
    std::string line;
    bool fileGone = false;  // the downloaded file was removed while the agent was down
    bool noItem = false;    // the state holds no document manager item
  };
  const Case cases[] = {
      {"pending, then opened, edited and closed",
       1,
       true,
       true,
       {"AM_PDOC"},
       "Reactivation mode is 'Pending'"},
      {"closed and changed", 3, true, false, {"AM_PDOC"}, "The reactivated document job is closed"},
      {"closed unchanged", 3, false, false, {"AM_RDOC"}, "The reactivated document job is closed"},
      {"timed out", 4, false, false, {"AM_RDOC"}, "The reactivated document job has timed-out"},
      // No state: stopped between the edit download and the registration of the window; the
      // lock the download took is released before the clean-up.
      {"unknown", 0, true, false, {"AM_RDOC"}, "Reactivation mode is 'Unknown (0)'"},
      {"no item: written before the download",
       0,
       false,
       false,
       {"AM_RDOC"},
       "Reactivation mode is not set",
       false,
       true},
      // Nothing can show a file that is gone: the lock is released at once, not after 180 s.
      {"pending, its file gone",
       1,
       false,
       false,
       {"AM_RDOC"},
       "The reactivated document's file no longer exists: " + localFile,
       true},
  };
  const std::string original = readFile(stateFile());
  const std::string content = readFile(localFile);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(jobFolder());
    writeFile(stateFile(), original);
    std::filesystem::create_directories(VISPath(localFile).parent_path());
    writeFile(localFile, c.changeFile ? "edited\n" : content);
    if (c.fileGone) std::filesystem::remove(localFile);
    rewriteState(R"("documentState"\s*:\s*2)", "\"documentState\": " + std::to_string(c.state));
    if (c.noItem)
      rewriteState(R"("documentManagerItem"\s*:\s*\{[^}]*\})", "\"documentManagerItem\": null");
    server->clear();
    const long before = static_cast<long>(log->messages().size());
    startAgent();
    jobManager->reactivateBackgroundJobs(sameUserNewSession());
    if (c.windowComesAndGoes) {
      ASSERT_TRUE(waitFor(
          [&] { return lineIndex("START TRACKING " + std::string(99, '-'), before) >= 0; }));
      showWindow(localFile);
      EXPECT_GE(
          lineIndex("OPENED: '" + windowTitle + "' is now open in application (4242)", before), 0);
      closeWindows();
    }
    ASSERT_TRUE(waitForJobsToEnd());
    EXPECT_EQ(server->commands(), c.commands);
    EXPECT_GE(lineIndex(c.line, before), 0);
    if (c.state == 0) {
      EXPECT_GE(lineIndex("The reactivated document job has no document state: releasing its lock",
                          before),
                0);
      EXPECT_GE(lineIndex("Document unlocked", before), 0);
    }
    EXPECT_FALSE(std::filesystem::exists(jobFolder()));
  }
}

TEST_F(DocumentJobTest, JobsFolderThatCannotBeListedEndsReactivationWithOneLine) {
  std::filesystem::create_directories(jobsFolder());
  std::filesystem::remove_all(jobsFolder());
  writeFile(VISPath(jobsFolder()).parent_path(), "a file where the folder should be");
  jobManager->reactivateBackgroundJobs(std::make_shared<FakeCommunications>(identity, server));
  auto messages = log->messages();
  ASSERT_EQ(messages.size(), 1u) << ::testing::PrintToString(messages);
  EXPECT_EQ(messages[0].rfind("There was problem reading the persisted job files: ", 0), 0u)
      << messages[0];
  EXPECT_EQ(log->lines()[0].indentation, 1);
}

TEST_F(DocumentJobTest, MissingJobsFolderIsMadeAndNothingIsFound) {
  std::filesystem::remove_all(jobsFolder());
  jobManager->reactivateBackgroundJobs(std::make_shared<FakeCommunications>(identity, server));
  auto messages = log->messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages[messages.size() - 2], "REACTIVATION");
  EXPECT_EQ(messages.back(), "Found 0 persisted job(s) on disk");
  EXPECT_TRUE(std::filesystem::is_directory(jobsFolder()));
}

}  // namespace
