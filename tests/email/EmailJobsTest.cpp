/*
 * Runs the send-email and import jobs against an in-memory document library, with real files in a
 * temporary folder. The fixture's context hands each job the same shared doubles, and its
 * connection factory makes FakeConnection objects that read and write one Library. A test fills
 * the library, executes a job and then compares the recorded server calls, notifications, log
 * lines and composed messages. Failures are injected through small switches: a missing library
 * entry, a reserved file name, a folder name or an absent mail client. The jobs are also expected
 * to remove their folder and to report completion once.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "EmailTestSupport.h"
#include "email/VISEmailRegistration.h"
#include "email/VISMailComposers.h"
#include "email/VISSaveFilesToDoclib.h"
#include "email/VISSaveFilesToDoclibPayload.h"
#include "email/VISSendEmailJob.h"
#include "email/VISSendEmailPayload.h"
#include "foundation/VISAutomationManagerNumberCodec.h"
#include "foundation/VISErrors.h"
#include "foundation/VISFileIOWrapper.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalization.h"
#include "jobs/VISDocumentPayloads.h"
#include "jobs/VISDocumentUploadResponse.h"
#include "jobs/VISOrviaDocument.h"
#include "jobs/VISRequestKinds.h"
#include "jobs/VISUriDocumentUploadResponseInfo.h"
#include "server/VISLoadedResource.h"
#include "support/VISFakeApplication.h"
#include "support/VISFakeIdentifier.h"
#include "support/VISNullCommunications.h"
#include "support/VISNullJobManager.h"
#include "support/VISNullSystem.h"
#include "support/VISRecordingLog.h"
#include "support/VISTemporaryFolder.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The server's document library and what the jobs asked of it.
struct Library {
  // Guards the members while a job runs. The tests fill and read them without it, before and after
  // execute.
  std::mutex mutex;
  std::map<std::string, std::pair<std::string, std::string>> documents;  // id -> name, bytes
  std::map<std::string, std::pair<std::string, std::string>> internet;   // URL -> name, bytes
  Strings calls;
  std::vector<std::pair<std::string, std::string>> created;  // name, owner id
  std::vector<nlohmann::json> summaries;                     // the upload-complete bodies
  // Only a successful createDocument advances this, so the ids are 500, 501 and so on, with no gap
  // for a refused file.
  long nextId = 500;

  // Takes the mutex itself, so it must not be called by code that already holds it.
  void call(const std::string& text) {
    std::lock_guard lock(mutex);
    calls.push_back(text);
  }
};

class FakeConnection : public vistest::VISNullCommunications {
 public:
  explicit FakeConnection(std::shared_ptr<Library> library) : library_(std::move(library)) {}

  // The caller chooses the file name here; the name kept in the library is ignored.
  bool downloadGenericDocument(const std::optional<VISDocumentRequest>& request,
                               const std::string& name, const VISPath& directory,
                               const std::shared_ptr<VISFileIOWrappers>& fileIO,
                               VISDownloadedFile* file, VISError* error) override {
    return download("AM_GDOC", *request, &name, directory, fileIO, file, error);
  }
  // Passing no name makes the file take the name stored in the library. The two command texts let
  // a test tell which kind of download a job used.
  bool downloadDocument(const std::optional<VISDocumentRequest>& request, const VISPath& directory,
                        const std::shared_ptr<VISFileIOWrappers>& fileIO, VISDownloadedFile* file,
                        VISError* error) override {
    return download("AM_DNAM+AM_GDOC", *request, nullptr, directory, fileIO, file, error);
  }
  bool createDocument(long* documentId, const std::string& name, const std::string& category,
                      const std::string& ownerType, const std::string& ownerId,
                      const std::optional<VISData>&, VISError* error) override {
    // Logged before the lock below is taken: std::mutex is not recursive, and locking it twice on
    // one thread would typically hang.
    library_->call("AM_PDOC " + name + " " + category + " " + ownerType);
    std::lock_guard lock(library_->mutex);
    // Reserved name that makes the server refuse an upload. The call is still logged, but no
    // document is recorded and no id is used.
    if (name == "refused.txt") return VISErrors::fail(error, 500, "HTTP 500 - refused");
    library_->created.emplace_back(name, ownerId);
    *documentId = library_->nextId++;
    return true;
  }
  bool documentLibraryUploadComplete(const std::string& json, VISError*) override {
    std::lock_guard lock(library_->mutex);
    // A body that is not valid JSON makes parse throw, which fails the test.
    library_->summaries.push_back(nlohmann::json::parse(json));
    return true;
  }
  bool retrieveFromInternet(std::shared_ptr<VISLoadedResource>* resource, const std::string& URL,
                            VISError* error) override {
    library_->call("GET " + URL);
    std::lock_guard lock(library_->mutex);
    // The match is exact, so a test has to store the URL in the form the job sends, escapes
    // included.
    auto found = library_->internet.find(URL);
    if (found == library_->internet.end()) return VISErrors::fail(error, 404, "HTTP 404");
    *resource = std::make_shared<VISLoadedResource>(found->second.first, found->second.second);
    return true;
  }

 private:
  bool download(const std::string& command, const VISDocumentRequest& request,
                const std::string* name, const VISPath& directory,
                const std::shared_ptr<VISFileIOWrappers>& fileIO, VISDownloadedFile* file,
                VISError* error) {
    // at throws if the request has no DOCUMENTID, so a wrongly built query cannot pass as a
    // missing document.
    const std::string id = request.query().at("DOCUMENTID");
    library_->call(command + " " + id);
    // Copied out under the lock so that the file is written without holding it.
    std::pair<std::string, std::string> found;
    {
      std::lock_guard lock(library_->mutex);
      auto entry = library_->documents.find(id);
      if (entry == library_->documents.end()) return VISErrors::fail(error, 404, "HTTP 404");
      found = entry->second;
    }
    const std::string stored = name ? *name : found.first;
    // On a failed write the error comes from the file layer and *file stays untouched.
    if (!fileIO->write(found.second, directory / stored, error)) return false;
    *file = VISDownloadedFile{directory / stored, stored};
    return true;
  }
  std::shared_ptr<Library> library_;
};

class FakeSystem : public vistest::VISNullSystem {
 public:
  bool mailClient = true;
  bool getURLForApplication(const std::string&, std::string* url, VISError* error) override {
    // With the switch off the lookup fails, which is how a job learns that there is no mail
    // client.
    if (!mailClient) return VISErrors::fail(error, 1010, "Application is not available");
    if (url) *url = "mail.desktop";
    return true;
  }
  // Gives each call a new value, JOB-1, JOB-2 and so on, so that names built from it are
  // repeatable and do not clash within one system object.
  std::string UUID() override { return "JOB-" + std::to_string(++uuids_); }

 private:
  int uuids_ = 0;
};

class FolderApplication : public vistest::VISFakeApplication {
 public:
  // Keeps both job and download folders below the test's own root, so nothing is written to the
  // user's real folders.
  explicit FolderApplication(VISPath root) : root_(std::move(root)) {}
  std::optional<VISPath> jobsPath() const override { return root_ / "Jobs"; }
  std::optional<VISPath> downloadsPath() const override { return root_ / "Downloads"; }

 private:
  VISPath root_;
};

// Fails to create the folder whose path ends in `failing`, once.
class FolderFailingFileIO : public VISFileIOWrapper {
 public:
  std::string failing;
  bool createDirectoryAtPath(const VISPath& folder, VISError* error) override {
    // Compares only the last path component, so "2" matches the second attachment folder wherever
    // the job folder lies.
    if (!failing.empty() && folder.filename() == failing) {
      // Cleared before failing, so a second attempt at the same folder succeeds. The attachment
      // test depends on this when the number is used again.
      failing.clear();
      return VISErrors::fail(error, 13, "Permission denied");
    }
    return VISFileIOWrapper::createDirectoryAtPath(folder, error);
  }
};

class RecordingNotifier : public VISNotificationManagers {
 public:
  void show(const std::optional<std::string>& text, const std::string&, long type) override {
    std::lock_guard lock(mutex_);
    // Stores the type in front of the text, as in "0 Attachment (1 of 3)", so one comparison
    // covers both. A call without text leaves no entry.
    if (text) shown_.push_back(std::to_string(type) + " " + *text);
  }
  void setPermissionApprovalHandler(std::function<void()>) override {}
  Strings shown() {
    // Returns a copy made under the lock, so the caller can go through it while more notifications
    // arrive.
    std::lock_guard lock(mutex_);
    return shown_;
  }

 private:
  std::mutex mutex_;
  Strings shown_;
};

class CompletionRecorder : public vistest::VISNullJobManager {
 public:
  void notifyComplete(const std::shared_ptr<VISBackgroundJobs>&) override { ++completed; }
  int completed = 0;
};

// RecordingComposer fills this by position. The first three members are all strings, so reordering
// them would still compile but mix up the values.
struct ComposedMessage {
  std::string subject, body, silentMode;
  Strings to, cc, bcc;
  std::vector<VISPath> attachments;
};

class RecordingComposer : public VISMailComposers {
 public:
  // Keeps a plain pointer to the list, so the list must outlive the composer; the fixture owns it.
  explicit RecordingComposer(std::vector<ComposedMessage>* messages, std::string failure)
      : messages_(messages), failure_(std::move(failure)) {}
  bool createEmailWithSubject(const std::string& subject, const std::string& body,
                              const Strings& to, const Strings& cc, const Strings& bcc,
                              const std::vector<VISPath>& attachments,
                              const std::string& silentMode, VISError* error) override {
    // The files have to be checked during the call, because the job folder is expected to be gone
    // once the job ends.
    for (const auto& file : attachments) EXPECT_TRUE(fs::exists(file)) << file;
    // Recorded before the failure is returned, so a failing composer still shows what it was
    // given.
    messages_->push_back({subject, body, silentMode, to, cc, bcc, attachments});
    if (!failure_.empty()) return VISErrors::fail(error, 1011, failure_);
    return true;
  }

 private:
  std::vector<ComposedMessage>* messages_;
  std::string failure_;
};

std::string encodedId(long id) {
  std::string encoded;
  (void)VISAutomationManagerNumberCodec::encode(std::to_string(id), &encoded);
  return encoded;
}

class EmailJobsTest : public ::testing::Test {
 protected:
  // Runs before each test, so registerClasses is called many times in one process and has to
  // accept that.
  void SetUp() override { VISEmailRegistration::registerClasses(); }

  VISJobContext context() {
    VISJobContext c;
    c.jobManager = jobManager;
    c.fileIO = fileIO;
    c.system = system;
    c.application = application;
    c.logger = log;
    c.notifier = notifier;
    c.localization = phrases;
    // The factory captures the library, not the fixture, so a connection keeps its library alive
    // by itself.
    auto shared = library;
    c.communications = [shared](std::shared_ptr<VISWebServiceIdentifier>,
                                std::shared_ptr<VISHTTPOrviaServers>) {
      return std::make_shared<FakeConnection>(shared);
    };
    return c;
  }

  // Stores the text as document 50, sends it through a job and checks what must hold for every
  // outcome, failures included: the job folder is removed and completion is reported once. The
  // completion count is not reset, so call this once per test.
  void runSendEmail(const std::string& templateText, const std::string& composerFailure = "") {
    library->documents["50"] = {"Offer.txt", templateText};
    auto payload = std::make_shared<VISSendEmailPayload>();
    payload->setType(std::string("SENDEMAIL"));
    payload->setSessionId(std::string("s"));
    payload->setDomainId(VISNumber(7));
    payload->setEmailTemplateId(VISNumber(50));
    auto job = std::make_shared<VISSendEmailJob>(
        payload, identity, context(), [this, composerFailure](auto, auto, auto, auto) {
          return std::make_shared<RecordingComposer>(&messages, composerFailure);
        });
    job->execute();
    EXPECT_FALSE(fs::exists(job->jobFolder()));
    EXPECT_EQ(jobManager->completed, 1);
  }

  // An entry without a value stands for a file whose URL is missing, which differs from an empty
  // or malformed URL.
  std::shared_ptr<VISSaveFilesToDoclib> importJob(
      const std::vector<std::optional<std::string>>& urls) {
    return std::make_shared<VISSaveFilesToDoclib>(vistest::importPayload(urls), identity,
                                                  context());
  }

  Strings notifications(const std::string& prefix) {
    Strings matching;
    for (const auto& text : notifier->shown()) {
      // Searches the whole text, because the type digit comes first: in "0 Attachment (1 of 3)"
      // the word starts at position 2.
      if (text.find(prefix) != std::string::npos) matching.push_back(text);
    }
    return matching;
  }

  // Declared before application, whose initializer reads the path; members are built in this order
  // and destroyed in reverse.
  vistest::VISTemporaryFolder folder{"vis-email-jobs"};
  std::shared_ptr<Library> library = std::make_shared<Library>();
  std::shared_ptr<FolderFailingFileIO> fileIO = std::make_shared<FolderFailingFileIO>();
  std::shared_ptr<FakeSystem> system = std::make_shared<FakeSystem>();
  std::shared_ptr<FolderApplication> application =
      std::make_shared<FolderApplication>(folder.path());
  std::shared_ptr<vistest::VISRecordingLog> log = std::make_shared<vistest::VISRecordingLog>();
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  std::shared_ptr<VISOrviaLocalization> phrases =
      std::make_shared<VISOrviaLocalization>(nullptr, nullptr);
  std::shared_ptr<CompletionRecorder> jobManager = std::make_shared<CompletionRecorder>();
  std::shared_ptr<vistest::VISFakeIdentifier> identity =
      std::make_shared<vistest::VISFakeIdentifier>("http://orvia.test/orvia", 42, 7);
  std::vector<ComposedMessage> messages;
};

// Mixes a CR LF line end with plain LF ones, and separates the encoded attachment ids with
// semicolons. The tests decide which of 61, 62 and 63 exist in the library.
const std::string kThreeAttachments = "Subject=Offer\r\nBody=x\nAttachments=" + encodedId(61) +
                                      ";" + encodedId(62) + ";" + encodedId(63) + "\n";

TEST_F(EmailJobsTest, WithoutAMailClientNothingIsDownloaded) {
  system->mailClient = false;
  runSendEmail(kThreeAttachments);
  // Not even the template is fetched: the mail client is checked before the first server call.
  EXPECT_TRUE(library->calls.empty());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(notifier->shown(), Strings{"2 " + phrases->createOffice365EmailFailed()});
  EXPECT_TRUE(
      log->has("The Application 'Microsoft Outlook' is not available.  The send email "
               "job has been aborted.",
               2));
}

TEST_F(EmailJobsTest, AMissingAttachmentIsLeftOutAndTheOthersKeepTheirFolders) {
  // Document 62 is left out on purpose, so the second download ends with the 404 of the fake
  // library.
  library->documents["61"] = {"CV.pdf", "cv"};
  library->documents["63"] = {"Letter.docx", "letter"};
  runSendEmail(kThreeAttachments);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].subject, "Offer");  // the CR of the CR LF line end is removed
  ASSERT_EQ(messages[0].attachments.size(), 2u);
  // Each folder is named after the attachment's position in the template. The failed second one
  // has used up its number, so the third file lies in folder 3, not 2.
  EXPECT_EQ(messages[0].attachments[0].parent_path().filename(), "1");
  EXPECT_EQ(messages[0].attachments[1].parent_path().filename(), "3");
  // Progress is shown for the missing file too, and the total stays 3.
  EXPECT_EQ(notifications("Attachment ("),
            (Strings{"0 Attachment (1 of 3)", "0 Attachment (2 of 3)", "0 Attachment (3 of 3)"}));
  EXPECT_EQ(notifications(phrases->documentCouldNotBeOpened()).size(), 1u);
  EXPECT_EQ(library->calls, (Strings{"AM_GDOC 50", "AM_DNAM+AM_GDOC 61", "AM_DNAM+AM_GDOC 62",
                                     "AM_DNAM+AM_GDOC 63"}));
}

TEST_F(EmailJobsTest, AFolderThatCannotBeMadeGivesItsNumberToTheNextAttachment) {
  library->documents["61"] = {"CV.pdf", "cv"};
  library->documents["62"] = {"Notes.txt", "notes"};
  library->documents["63"] = {"Letter.docx", "letter"};
  // Folder 2 is refused once while Notes.txt is handled. That file is left out, and Letter.docx
  // then gets a folder 2 that can be created.
  fileIO->failing = "2";
  runSendEmail(kThreeAttachments);
  ASSERT_EQ(messages.size(), 1u);
  ASSERT_EQ(messages[0].attachments.size(), 2u);
  EXPECT_EQ(messages[0].attachments[1].filename(), "Letter.docx");
  EXPECT_EQ(messages[0].attachments[1].parent_path().filename(), "2");
  // The progress text uses the same number as the folder, so 2 appears twice and 3 is not reached.
  EXPECT_EQ(notifications("Attachment ("),
            (Strings{"0 Attachment (1 of 3)", "0 Attachment (2 of 3)", "0 Attachment (2 of 3)"}));
  EXPECT_TRUE(log->has("Error creating attachment folder: Permission denied", 2));
}

TEST_F(EmailJobsTest, ATemplateWithoutAttachmentsGivesAnEmptyList) {
  // The marker in the BCCs line selects the silent mode, which reaches the composer as "Silent".
  // The last line has no line end and must still be read.
  runSendEmail("Subject=Hi\nRecipients=a@x.org\nBCCs=_SILENT_BATCH_");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(messages[0].attachments.empty());
  EXPECT_EQ(messages[0].to, Strings{"a@x.org"});
  EXPECT_EQ(messages[0].silentMode, "Silent");
  EXPECT_FALSE(log->contains("Downloading attachments"));
  // The new-email text is the only notification, so nothing about attachments was shown.
  EXPECT_EQ(notifier->shown(), Strings{"0 " + phrases->newEmail()});
}

TEST_F(EmailJobsTest, ATemplateThatCannotBeDownloadedEndsTheJob) {
  auto payload = std::make_shared<VISSendEmailPayload>();
  // The library holds no document 99. The job is built by hand because runSendEmail would store a
  // template of its own.
  payload->setEmailTemplateId(VISNumber(99));
  auto job = std::make_shared<VISSendEmailJob>(
      payload, identity, context(), [this](auto, auto, auto, auto) {
        return std::make_shared<RecordingComposer>(&messages, "");
      });
  job->execute();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(notifications(phrases->emailTemplateUnretrievable()).size(), 1u);
  EXPECT_FALSE(fs::exists(job->jobFolder()));
  EXPECT_EQ(jobManager->completed, 1);
}

TEST_F(EmailJobsTest, AComposerFailureIsReportedWithItsReason) {
  // The composer's code 1011 is kept in the logged error, while its text is put behind "Unable to
  // create email: ".
  runSendEmail("Subject=Hi", "The mail client could not be started: no such program");
  EXPECT_EQ(notifications(phrases->createOffice365EmailFailed()).size(), 1u);
  EXPECT_TRUE(
      log->has("Error creating the email: Error Domain=" + std::string(VISError::kAgentDomain) +
                   " Code=1011 \"Unable to create email: The mail client could not be "
                   "started: no such program\"",
               1));
}

TEST_F(EmailJobsTest, ImportGivesOneResultPerFileInOrder) {
  // The name holds a space and a '#'. The URL below escapes the space but leaves the '#' as it is,
  // which a URL parser would otherwise take for the start of a fragment.
  const fs::path local = folder.path() / "cv #1.txt";
  std::ofstream(local) << "local cv";
  std::ofstream(folder.path() / "refused.txt") << "x";
  // Stored under the escaped form, since that is what the job asks for when given "cv#top".
  library->internet["http://web.test/cv%23top"] = {"Untitled.dat", "web cv"};
  const std::string localURL = "file://" + folder.path().string() + "/cv%20#1.txt";
  // Six entries, one for each path through the job: a readable file, a missing file, no URL, text
  // that is not a URL, a refused upload and a web address.
  auto job = importJob({localURL, std::string("file://" + folder.path().string() + "/gone.txt"),
                        std::nullopt, std::string("not a URL"),
                        std::string("file://" + folder.path().string() + "/refused.txt"),
                        std::string("http://web.test/cv#top")});
  job->execute();
  ASSERT_EQ(library->summaries.size(), 1u);
  const nlohmann::json& files = library->summaries[0]["files"];
  // The entry without a URL gives no result, so six entries leave five. From there on a result's
  // index is one lower than that of its entry.
  ASSERT_EQ(files.size(), 5u);
  const std::string localSent = "file://" + folder.path().string() + "/cv%20%231.txt";
  EXPECT_EQ(files[0]["url"], localSent);
  EXPECT_EQ(files[0]["documentId"], 500);
  EXPECT_EQ(files[0]["error"], "");
  // A failed file reports id 0, while real ids start at 500 here.
  EXPECT_EQ(files[1]["documentId"], 0);
  // rfind with position 0 tests for a prefix; the rest of the message depends on the system and is
  // not compared.
  EXPECT_EQ(files[1]["error"].get<std::string>().rfind("Error - cannot process this item:  ", 0),
            0u);
  EXPECT_EQ(files[2]["url"], "not a URL");
  EXPECT_EQ(files[2]["error"], "Invalid URI");
  EXPECT_EQ(files[3]["error"], "HTTP 500 - refused");
  EXPECT_EQ(files[4]["url"], "http://web.test/cv%23top");
  // The upload refused in between used no id, so the second success gets 501.
  EXPECT_EQ(files[4]["documentId"], 501);
  // The web file is stored under the name that came with the download, not under one cut from its
  // URL. The owner id is the 42 given to the fake identity.
  EXPECT_EQ(library->created, (std::vector<std::pair<std::string, std::string>>{
                                  {"cv #1.txt", "42"}, {"Untitled.dat", "42"}}));
  // Progress counts entries, not results, so the one without a URL is included.
  EXPECT_EQ(notifications("Processed"),
            (Strings{"0 Processed 1 of 6...", "0 Processed 2 of 6...", "0 Processed 3 of 6...",
                     "0 Processed 4 of 6...", "0 Processed 5 of 6...", "0 Processed 6 of 6..."}));
  // With some files failed, the last notification reports failure, although two were stored.
  EXPECT_EQ(notifier->shown().back(), "2 " + phrases->saveFilesToDoclibFailed());
  // "local cv" has 8 bytes.
  EXPECT_TRUE(log->has("Read 8 bytes successfully", 4));
  // The log shows the URL as it was given, with the raw '#', not the escaped form sent to the
  // server.
  EXPECT_TRUE(log->has("Processing item 6 of 6: http://web.test/cv#top", 2));
  EXPECT_FALSE(fs::exists(job->jobFolder()));
  EXPECT_EQ(jobManager->completed, 1);
}

TEST_F(EmailJobsTest, AnEmptyImportSendsAnEmptySummaryAndCompletes) {
  auto job = importJob({});
  job->execute();
  // A summary is sent even when there is nothing to import, so the server still learns that the
  // job has ended.
  ASSERT_EQ(library->summaries.size(), 1u);
  EXPECT_TRUE(library->summaries[0]["files"].empty());
  EXPECT_EQ(library->summaries[0]["generalError"], "");
  EXPECT_EQ(notifier->shown(),
            (Strings{"0 " + phrases->saveFilesToDoclib(), "2 " + phrases->completed()}));
}

TEST_F(EmailJobsTest, TheJobManagerMakesTheJobOfEachPayload) {
  VISRequestKinds kinds;
  VISEmailRegistration::addRequestKinds(kinds);
  // Looks up the kind by payload and lets it build the job, without naming a job class. A payload
  // of no registered kind gives null.
  auto maker = [&](const std::shared_ptr<VISSignaturePayload>& payload) {
    const VISRequestKind* kind = kinds.forPayload(*payload);
    return kind ? kind->makeJob(payload, identity, context()) : nullptr;
  };
  EXPECT_TRUE(
      std::dynamic_pointer_cast<VISSendEmailJob>(maker(std::make_shared<VISSendEmailPayload>())));
  EXPECT_TRUE(std::dynamic_pointer_cast<VISSaveFilesToDoclib>(
      maker(std::make_shared<VISSaveFilesToDoclibPayload>())));
  // The base payload belongs to neither email kind, so it must not fall through to one of them.
  EXPECT_FALSE(maker(std::make_shared<VISSignaturePayload>()));
}

}  // namespace
