#include <curl/curl.h>
#include <gtest/gtest.h>

#include "DocumentJobTestFixture.h"
#include "jobs/VISJobPersistence.h"

namespace {

using namespace std::chrono_literals;

// What the user does with the document once the job has handed it to the application.
enum class Course {
  None,            // the job ends before anything is opened
  ChangeAndClose,  // the window appears, the file changes, the window closes
  CloseUnchanged,  // the window appears and closes
  NeverOpens,      // no window within 180 s
};

struct FailureRow {
  const char* situation;
  std::function<void(DocumentJobTest&)> arrange;
  Course course;
  // The warning/error notification expected ("type:text"), or none.
  std::function<std::vector<std::string>(DocumentJobTest&)> problems;
  std::vector<std::string> commands;
  bool editKept = false;  // the changed file is kept below the application support folder
};

void PrintTo(const FailureRow& row, std::ostream* out) {
  *out << row.situation;
}

bool underJobFolder(const VISPath& path) {
  // <Jobs>/<uniqueId>/<download folder>
  return path.parent_path().parent_path().filename() == "Jobs";
}

std::vector<FailureRow> failureRows() {
  auto none = [](DocumentJobTest&) { return std::vector<std::string>{}; };
  auto one = [](long type, std::function<std::string(VISOrviaLocalization&)> phrase) {
    return [type, phrase](DocumentJobTest& test) {
      return std::vector<std::string>{std::to_string(type) + ":" + phrase(*test.phrases())};
    };
  };
  auto openFailed = one(2, [](auto& p) { return p.documentCouldNotBeOpened(); });
  auto uploadFailed = one(2, [](auto& p) { return p.documentUploadFailed(); });
  const VISError noAnswer =
      VISError::make(VISError::kAgentDomain, 1005, "Did not receive an HTTP response");
  const VISError emptyReply = transportFailure(CURLE_GOT_NOTHING, "Empty reply from server");
  return {
      {"job folder cannot be made",
       [](DocumentJobTest& t) {
         t.fileIO->fail("createDirectory",
                        [](const VISPath& p) { return p.parent_path().filename() == "Jobs"; });
       },
       Course::None,
       openFailed,
       {}},
      {"configuration unavailable",
       [](DocumentJobTest& t) { t.configuration->available = false; },
       Course::None,
       none,
       {}},
      {"file name unavailable",
       [](DocumentJobTest& t) {
         t.configuration->configuration->blocked = true;
         t.configuration->configuration->extensions = {".exe"};
         t.server->nameFailure = 500;
       },
       Course::None,
       none,
       {"AM_DNAM"}},
      {"blocked extension in other letter case",
       [](DocumentJobTest& t) {
         t.configuration->configuration->blocked = true;
         t.configuration->configuration->extensions = {".docx", ".exe"};
         t.server->fileName = "Report.DOCX";
       },
       Course::None,
       one(1, [](auto& p) { return p.unsafeDocumentBlocked("Report.DOCX", ".docx"); }),
       {"AM_DNAM"}},
      {"name without a dot is never blocked",
       [](DocumentJobTest& t) {
         t.configuration->configuration->blocked = true;
         t.configuration->configuration->extensions = {".docx"};
         t.server->fileName = "README";
       },
       Course::CloseUnchanged,
       none,
       {"AM_DNAM", "AM_EDOC", "AM_RDOC"}},
      {"download refused with 403",
       [](DocumentJobTest& t) { t.server->downloadFailure = 403; },
       Course::None,
       one(1, [](auto& p) { return p.openingDocumentForEditLocked(); }),
       {"AM_EDOC", "AM_RDOC"}},
      {"download fails with 500",
       [](DocumentJobTest& t) { t.server->downloadFailure = 500; },
       Course::None,
       openFailed,
       {"AM_EDOC", "AM_RDOC"}},
      {"download folder cannot be made",
       [](DocumentJobTest& t) { t.fileIO->fail("createDirectory", underJobFolder); },
       Course::None,
       openFailed,
       {"AM_RDOC"}},
      {"registration: every counter taken",
       [](DocumentJobTest& t) {
         std::vector<VISWindowInfo> windows;
         char title[64];
         for (int n = 1; n <= 9998; ++n) {
           std::snprintf(title, sizeof(title), "Report (ODA-%04d).docx", n);
           windows.push_back(FakeSystem::window(title, 77));
         }
         t.system->setWindows(windows);
       },
       Course::None,
       openFailed,
       {"AM_EDOC", "AM_RDOC"}},
      {"rename fails",
       [](DocumentJobTest& t) { t.fileIO->fail("rename"); },
       Course::None,
       openFailed,
       {"AM_EDOC", "AM_RDOC"}},
      {"no application for the file",
       [](DocumentJobTest& t) { t.system->defaultApplication.clear(); },
       Course::None,
       // The opener names the local, tagged file.
       one(1,
           [](auto& p) { return p.noAssociatedApplicationForDocument("Report (ODA-0001).docx"); }),
       {"AM_EDOC", "AM_RDOC"}},
      {"opening fails",
       [](DocumentJobTest& t) { t.system->openSucceeds = false; },
       Course::None,
       openFailed,
       {"AM_EDOC", "AM_RDOC"}},
      {"no window within 180 s",
       [](DocumentJobTest&) {},
       Course::NeverOpens,
       none,
       {"AM_EDOC", "AM_RDOC"}},
      {"file cannot be read after closing",
       [](DocumentJobTest& t) {
         t.fileIO->fail("read", [](const VISPath& p) {
           return p.filename().string().find("(ODA-") != std::string::npos;
         });
       },
       Course::ChangeAndClose,
       uploadFailed,
       {"AM_EDOC", "AM_RDOC"}},
      {"upload refused with 403",
       [](DocumentJobTest& t) { t.server->uploadFailures = {httpStatus(403)}; },
       Course::ChangeAndClose,
       one(1, [](auto& p) { return p.documentXHasBeenDiscarded("Report.docx"); }),
       {"AM_EDOC", "AM_PDOC"}},
      {"upload fails with 500 every time",
       [](DocumentJobTest& t) {
         t.server->uploadFailures = {httpStatus(500), httpStatus(502), httpStatus(500)};
       },
       Course::ChangeAndClose,
       uploadFailed,
       {"AM_EDOC", "AM_PDOC", "AM_PDOC", "AM_PDOC", "AM_RDOC"},
       true},
      // A full disk has no room for a copy of the edit.
      {"upload fails with 500 every time and no copy can be made",
       [](DocumentJobTest& t) {
         t.server->uploadFailures = {httpStatus(500), httpStatus(500), httpStatus(500)};
         t.fileIO->fail("copyItem");
       },
       Course::ChangeAndClose,
       uploadFailed,
       {"AM_EDOC", "AM_PDOC", "AM_PDOC", "AM_PDOC", "AM_RDOC"},
       true},
      {"upload gets no answer every time",
       [=](DocumentJobTest& t) {
         t.server->uploadFailures = {noAnswer, noAnswer, noAnswer};
       },
       Course::ChangeAndClose,
       uploadFailed,
       {"AM_EDOC", "AM_PDOC", "AM_PDOC", "AM_PDOC", "AM_RDOC"},
       true},
      {"upload refused with 400 is not tried again",
       [](DocumentJobTest& t) { t.server->uploadFailures = {httpStatus(400)}; },
       Course::ChangeAndClose,
       uploadFailed,
       {"AM_EDOC", "AM_PDOC", "AM_RDOC"},
       true},
      {"upload fails once and then goes through",
       [](DocumentJobTest& t) { t.server->uploadFailures = {httpStatus(503)}; },
       Course::ChangeAndClose,
       none,
       {"AM_EDOC", "AM_PDOC", "AM_PDOC"}},
      // A dropped or refused connection, an empty reply or a time-out passes like a 5xx.
      {"upload gets an empty reply every time",
       [=](DocumentJobTest& t) {
         t.server->uploadFailures = {emptyReply, emptyReply, emptyReply};
       },
       Course::ChangeAndClose,
       uploadFailed,
       {"AM_EDOC", "AM_PDOC", "AM_PDOC", "AM_PDOC", "AM_RDOC"},
       true},
      {"upload refused connection and time out, then goes through",
       [](DocumentJobTest& t) {
         t.server->uploadFailures = {transportFailure(CURLE_COULDNT_CONNECT, "Connection refused"),
                                     transportFailure(CURLE_OPERATION_TIMEDOUT, "Timed out")};
       },
       Course::ChangeAndClose,
       none,
       {"AM_EDOC", "AM_PDOC", "AM_PDOC", "AM_PDOC"}},
      {"upload connection reset then goes through",
       [](DocumentJobTest& t) {
         t.server->uploadFailures = {transportFailure(CURLE_RECV_ERROR, "Connection reset")};
       },
       Course::ChangeAndClose,
       none,
       {"AM_EDOC", "AM_PDOC", "AM_PDOC"}},
      // A certificate the agent refuses, or a call cancelled at quit, will not pass.
      {"upload with a refused certificate is not tried again",
       [](DocumentJobTest& t) {
         t.server->uploadFailures = {
             transportFailure(CURLE_PEER_FAILED_VERIFICATION, "certificate problem")};
       },
       Course::ChangeAndClose,
       uploadFailed,
       {"AM_EDOC", "AM_PDOC", "AM_RDOC"},
       true},
      {"upload cancelled is not tried again",
       [](DocumentJobTest& t) {
         t.server->uploadFailures = {transportFailure(CURLE_ABORTED_BY_CALLBACK, "cancelled")};
       },
       Course::ChangeAndClose,
       uploadFailed,
       {"AM_EDOC", "AM_PDOC", "AM_RDOC"},
       true},
  };
}

class DocumentJobFailureTest : public DocumentJobTest,
                               public ::testing::WithParamInterface<FailureRow> {};

TEST_P(DocumentJobFailureTest, EndsWithItsNotificationLockAndCleanup) {
  const FailureRow& row = GetParam();
  row.arrange(*this);
  auto job = start(payload(VISDocumentEditAccess));
  if (row.course != Course::None) {
    std::string local = waitForOpened();
    if (row.course == Course::NeverOpens) {
      mainThread->advance(181s);
    } else {
      showWindow(local);
      if (row.course == Course::ChangeAndClose) writeFile(local, "changed text\n");
      closeWindows();
    }
  }
  ASSERT_TRUE(waitForJobsToEnd()) << row.situation;

  EXPECT_EQ(problems(), row.problems(*this)) << row.situation;
  for (const auto& shown : notifier->shown()) {
    EXPECT_EQ(shown.title, phrases()->appNameAndVersionLocalized()) << shown.text;
  }
  EXPECT_EQ(server->commands(), row.commands) << row.situation;
  EXPECT_FALSE(std::filesystem::exists(jobsFolder() / job->uniqueId())) << row.situation;
  EXPECT_EQ(jobManager->activeBackgroundJobCount(), 0u);
  bool prepared = log->contains("NEW JOB CREATED: " + job->uniqueId());
  EXPECT_EQ(log->contains("Job completed - cleanup"), prepared) << row.situation;

  if (row.course == Course::NeverOpens) {
    EXPECT_TRUE(
        log->contains("DOCUMENT MANAGER notification: TIMED-OUT after 180 seconds - "
                      "'Report' did not open in an application for tracking"));
    EXPECT_FALSE(log->contains("Uploading documents if different..."));
  }

  VISPath kept = unsavedFolder() / job->uniqueId() / "Report.docx";
  EXPECT_EQ(std::filesystem::exists(kept), row.editKept) << row.situation;
  if (row.editKept) {
    EXPECT_EQ(readFile(kept), "changed text\n");
    EXPECT_TRUE(log->contains("has been kept at: " + kept.string())) << row.situation;
  }
}

INSTANTIATE_TEST_SUITE_P(FailureTable, DocumentJobFailureTest, ::testing::ValuesIn(failureRows()),
                         [](const ::testing::TestParamInfo<FailureRow>& info) {
                           std::string name;
                           for (char c : std::string(info.param.situation)) {
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });

TEST_F(DocumentJobTest, ViewingLeavesAReadOnlyCopyInDownloadsAndWatchesNothing) {
  auto job = start(payload(VISDocumentViewAccess));
  std::string local = waitForOpened();
  ASSERT_TRUE(waitForJobsToEnd());

  EXPECT_EQ(server->commands(), (std::vector<std::string>{"AM_GDOC"}));
  VISPath file(local);
  EXPECT_TRUE(
      std::filesystem::equivalent(file.parent_path().parent_path(), *application->downloadsPath()));
  EXPECT_EQ(file.filename(), "Report.docx");
  EXPECT_EQ(readFile(file), "original text\n");
  auto perms = std::filesystem::status(file).permissions();
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::group_read |
                                                     std::filesystem::perms::others_read);
  EXPECT_FALSE(std::filesystem::exists(jobsFolder() / job->uniqueId()));
  EXPECT_TRUE(notifier->showed(phrases()->retrievingDocument(), 0));
  EXPECT_TRUE(notifier->showed(phrases()->documentOpen("Report.docx"), 0));
  EXPECT_TRUE(problems().empty());
  mainThread->drain();
  EXPECT_EQ(mainThread->timerCount(), 0u);
}

TEST_F(DocumentJobTest, EditingWithoutWindowPermissionOpensForViewing) {
  privacy->granted_ = false;
  start(payload(VISDocumentEditAccess));
  waitForOpened();
  ASSERT_TRUE(waitForJobsToEnd());
  EXPECT_EQ(server->commands(), (std::vector<std::string>{"AM_GDOC"}));
  int privacyLines = 0;
  for (const auto& line : log->lines()) {
    if (line.identifier == "User Privacy") ++privacyLines;
  }
  EXPECT_EQ(privacyLines, 2);
  EXPECT_TRUE(log->contains("WARNING! The document will be opened for VIEWING ONLY."));
}

TEST_F(DocumentJobTest, EditedAndClosedUploadsTheNewBytesWithoutARelease) {
  start(payload(VISDocumentEditAccess));
  std::string local = waitForOpened();
  EXPECT_NE(local.find("Report (ODA-0001).docx"), std::string::npos) << local;
  showWindow(local);
  writeFile(local, "changed text\n");
  closeWindows();
  ASSERT_TRUE(waitForJobsToEnd());

  auto calls = server->calls();
  ASSERT_EQ(server->commands(), (std::vector<std::string>{"AM_EDOC", "AM_PDOC"}));
  EXPECT_EQ(calls[1].data, "changed text\n");
  EXPECT_EQ(calls[1].document, "DOCUMENTID=7&SOURCE=DOCLIB");
  EXPECT_EQ(calls[1].sessionId, "SESSION-A");
  EXPECT_TRUE(notifier->showed(phrases()->documentOpenForEditX("Report.docx"), 0));
  EXPECT_TRUE(notifier->showed(phrases()->savingDocumentX("Report.docx"), 0));
  EXPECT_TRUE(notifier->showed(phrases()->documentXHasBeenSaved("Report.docx"), 0));
  EXPECT_TRUE(problems().empty());
  EXPECT_FALSE(std::filesystem::exists(unsavedFolder()));
}

TEST_F(DocumentJobTest, ClosedUnchangedReleasesTheLock) {
  start(payload(VISDocumentEditAccess));
  std::string local = waitForOpened();
  showWindow(local);
  closeWindows();
  ASSERT_TRUE(waitForJobsToEnd());
  EXPECT_EQ(server->commands(), (std::vector<std::string>{"AM_EDOC", "AM_RDOC"}));
  auto messages = log->messages();
  auto same =
      std::find(messages.begin(), messages.end(),
                "Not uploading - the current checksum is the same as the original checksum");
  ASSERT_NE(same, messages.end());
  EXPECT_NE(std::find(same, messages.end(), "Document unlocked"), messages.end());
}

// The window can come and go between two looks of the job's thread: the wake-up must not be lost.
TEST_F(DocumentJobTest, WindowOpenedAndClosedWithinOneTickIsNotMissed) {
  start(payload(VISDocumentEditAccess));
  std::string local = waitForOpened();
  showWindow(local);
  system->setWindows({});
  mainThread->advance(1s);
  ASSERT_TRUE(waitForJobsToEnd());
  EXPECT_EQ(server->commands(), (std::vector<std::string>{"AM_EDOC", "AM_RDOC"}));
}

TEST_F(DocumentJobTest, StateFileFollowsTheDocumentAndCarriesNoSessionId) {
  auto job = start(payload(VISDocumentEditAccess));
  std::string local = waitForOpened();
  VISPath stateFile = jobsFolder() / job->uniqueId() / "data.json";
  auto readBack = [&] {
    std::shared_ptr<VISDocumentJob> persisted;
    VISError error;
    EXPECT_TRUE(VISJobPersistence::read(readFile(stateFile), &persisted, &error))
        << error.description;
    return persisted;
  };
  std::string text = readFile(stateFile);
  EXPECT_EQ(text.find("SESSION-A"), std::string::npos) << text;

  auto pending = readBack();
  ASSERT_TRUE(pending && pending->documentManagerItem() && pending->orviaDocument());
  EXPECT_EQ(pending->uniqueId(), job->uniqueId());
  EXPECT_EQ(pending->documentManagerItem()->state(), VISDocumentStatePending);
  EXPECT_EQ(pending->orviaDocument()->URL(), VISPath(local));
  EXPECT_EQ(pending->orviaDocument()->orviaNameWithExtension(), "Report.docx");
  auto original = std::static_pointer_cast<VISDocumentJob>(job);
  EXPECT_EQ(pending->checksum(), original->checksum());
  ASSERT_TRUE(pending->identifier());
  EXPECT_TRUE(pending->identifier()->isEqual(*identity));
  EXPECT_EQ(pending->identifier()->sessionId(), "");
  ASSERT_TRUE(pending->documentPayload());
  EXPECT_TRUE(pending->documentPayload()->isEqual(*payload(VISDocumentEditAccess)));
  EXPECT_EQ(pending->documentPayload()->sessionId().value_or("?"), "");

  showWindow(local);
  auto tracking = readBack();
  ASSERT_TRUE(tracking && tracking->documentManagerItem());
  EXPECT_EQ(tracking->documentManagerItem()->state(), VISDocumentStateTracking);
  EXPECT_EQ(tracking->documentManagerItem()->windowTitle(), "Report (ODA-0001).docx - Editor");
  EXPECT_EQ(tracking->documentManagerItem()->processID().value_or(VISNumber(0)).int64Value(),
            kEditorPid);

  closeWindows();
  ASSERT_TRUE(waitForJobsToEnd());
  EXPECT_FALSE(std::filesystem::exists(stateFile));
}

TEST_F(DocumentJobTest, SecondRequestForAnOpenDocumentIsRefusedAndLeavesTheFirstAlone) {
  start(payload(VISDocumentEditAccess));
  std::string local = waitForOpened();
  auto second = start(payload(VISDocumentEditAccess));
  ASSERT_TRUE(waitFor([&] { return jobManager->activeBackgroundJobCount() == 1; }));
  EXPECT_EQ(problems(), (std::vector<std::string>{"1:" + phrases()->documentAlreadyOpen()}));
  EXPECT_FALSE(std::filesystem::exists(jobsFolder() / second->uniqueId()));

  // The same document for viewing is no duplicate.
  start(payload(VISDocumentViewAccess));
  waitForOpened(2);
  ASSERT_TRUE(waitFor([&] { return jobManager->activeBackgroundJobCount() == 1; }));

  showWindow(local);
  writeFile(local, "changed text\n");
  closeWindows();
  ASSERT_TRUE(waitForJobsToEnd());
  EXPECT_EQ(server->commands(), (std::vector<std::string>{"AM_EDOC", "AM_GDOC", "AM_PDOC"}));
}

// "My Report.txt", then "Report.txt": had both the same tag, the second document would be taken
// as open in the first one's window, released when that window closed and its folder removed
// with the file the editor had just opened.
TEST_F(DocumentJobTest, DocumentsWhoseNamesContainEachOtherGetTheirOwnTagsAndWindows) {
  server->fileName = "My Report.txt";
  auto first = start(payload(VISDocumentEditAccess, 1));
  const std::string firstFile = waitForOpened(1);
  showWindow(firstFile);
  server->fileName = "Report.txt";
  auto second = start(payload(VISDocumentEditAccess, 2));
  const std::string secondFile = waitForOpened(2);
  EXPECT_EQ(VISPath(firstFile).filename(), "My Report (ODA-0001).txt");
  EXPECT_EQ(VISPath(secondFile).filename(), "Report (ODA-0002).txt");
  mainThread->advance(2s);
  EXPECT_EQ(documentManager->pendingCount(), 1u) << "the second document is not open";

  closeWindows();
  ASSERT_TRUE(waitFor([&] { return jobManager->activeBackgroundJobCount() == 1; }));
  EXPECT_EQ(server->commands(), (std::vector<std::string>{"AM_EDOC", "AM_EDOC", "AM_RDOC"}));
  EXPECT_NE(server->calls().back().document.find("DOCUMENTID=1"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(secondFile));

  // The user's edit of the second document still reaches the server.
  showWindow(secondFile);
  writeFile(secondFile, "edited second\n");
  closeWindows();
  ASSERT_TRUE(waitForJobsToEnd());
  auto calls = server->calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[3].command, "AM_PDOC");
  EXPECT_EQ(calls[3].data, "edited second\n");
}

TEST_F(DocumentJobTest, PayloadOfNoJobKindIsRefusedWithOneNotification) {
  auto other = std::make_shared<VISSignaturePayload>();
  other->setType("APPOINTMENTINFO");
  std::shared_ptr<VISBackgroundJobs> job;
  VISError error;
  EXPECT_FALSE(jobManager->createJob(&job, other, identity, &error));
  EXPECT_EQ(error.code, 1011);
  EXPECT_EQ(error.description, "Unsupported job type for payload: APPOINTMENTINFO");
  EXPECT_FALSE(job);
  EXPECT_EQ(problems(), (std::vector<std::string>{"2:" + phrases()->unsupportedFeature()}));

  EXPECT_FALSE(jobManager->createJob(&job, nullptr, identity, &error));
  EXPECT_EQ(error.description, "The payload is nil - cannot create a job");
  EXPECT_FALSE(jobManager->createJob(nullptr, payload(), identity, &error));
  EXPECT_EQ(error.description, "The job is NULL - cannot create a job");
}

}  // namespace
