/*
 * Runs one request to open a document, from download to cleanup. execute() prepares the job
 * folder, checks the file extension and opens the document; for an edit it then blocks until a
 * document manager callback signals a close or timeout, uploads a changed file and releases the
 * server lock. State saved in the job folder on the way lets reactivate() resume the job after a
 * restart. fieldsLock_ guards the members, serialiseLock_ the state file, and jobWaitCondition_
 * links the callbacks to the waiting thread.
 */
#include "jobs/VISDocumentJob.h"

#include <algorithm>
#include <cctype>
#include <thread>
#include <vector>

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISErrors.h"
#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalizations.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISSystemWrappers.h"
#include "foundation/VISUserPrivacyChecks.h"
#include "jobs/VISDocumentManagerItem.h"
#include "jobs/VISDocumentManagers.h"
#include "jobs/VISDocumentOpenBasePayload.h"
#include "jobs/VISDocumentOpeners.h"
#include "jobs/VISDocumentStatusBoard.h"
#include "jobs/VISJobFolder.h"
#include "jobs/VISJobManagers.h"
#include "jobs/VISJobPersistence.h"
#include "jobs/VISOrviaDocument.h"
#include "jobs/VISSessionlessCopy.h"
#include "json/VISClassInfoBuilder.h"
#include "server/VISConfigurationManagers.h"
#include "server/VISHTTPOrviaStatusHelper.h"
#include "server/VISOrviaCommunications.h"
#include "server/VISOrviaConfigurations.h"
#include "server/VISWebServiceIdentifier.h"

namespace {

constexpr const char* kPrivacyIdentifier = "User Privacy";

// The size test must come first: std::equal with three iterators reads as many bytes from b as a
// has. The lambda takes unsigned char because std::tolower is undefined for negative values.
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

}  // namespace

// The state file carries no session id: the payload and identity are written as copies whose
// sessionId is empty.
struct VISDocumentJobMembers {
  static VISMemberValue sessionless(const std::shared_ptr<VISSerializable>& object) {
    return VISSessionlessCopy::memberValue(object);
  }

  // Restores one object member under the job's lock. A null value clears the field; an object of
  // another class fails the cast and leaves the field as it was.
  template <class X>
  static void setObject(const VISMemberValue& value, VISDocumentJob& job,
                        std::shared_ptr<X> VISDocumentJob::*field) {
    std::lock_guard lock(job.fieldsLock_);
    if (std::holds_alternative<std::monostate>(value)) job.*field = nullptr;
    if (auto ref = std::get_if<VISSerializableRef>(&value)) {
      if (auto typed = std::dynamic_pointer_cast<X>(*ref)) job.*field = typed;
    }
  }

  // The names used here must agree with shouldSerialize() and, for object members, with
  // classType(), so a new persisted member needs an entry in each. The getters call the job's
  // accessors, which take fieldsLock_ themselves.
  static VISClassInfo build() {
    using Job = VISDocumentJob;
    return VISClassInfoBuilder<Job>("VISDocumentJob")
        .member(
            "payload", VISMemberKind::Object,
            [](const Job& job) { return sessionless(job.documentPayload()); },
            [](Job& job, const VISMemberValue& value) { setObject(value, job, &Job::payload_); })
        .member(
            "identifier", VISMemberKind::Object,
            [](const Job& job) {
              // The identity is cast across to VISSerializable at run time; one that does not
              // implement it becomes null here.
              return sessionless(std::dynamic_pointer_cast<VISSerializable>(job.identifier()));
            },
            [](Job& job, const VISMemberValue& value) { setObject(value, job, &Job::identifier_); })
        .string("uniqueId", &Job::uniqueId,
                [](Job& job, const std::optional<std::string>& value) {
                  std::lock_guard lock(job.fieldsLock_);
                  job.uniqueId_ = value.value_or("");
                })
        .member(
            "documentManagerItem", VISMemberKind::Object,
            [](const Job& job) -> VISMemberValue {
              auto item = job.documentManagerItem();
              if (!item) return std::monostate{};
              return VISSerializableRef(item);
            },
            [](Job& job, const VISMemberValue& value) {
              setObject(value, job, &Job::documentManagerItem_);
            })
        .member(
            "orviaDocument", VISMemberKind::Object,
            [](const Job& job) -> VISMemberValue {
              auto document = job.orviaDocument();
              if (!document) return std::monostate{};
              return VISSerializableRef(document);
            },
            [](Job& job, const VISMemberValue& value) {
              setObject(value, job, &Job::orviaDocument_);
            })
        .string("checksum", &Job::checksum,
                [](Job& job, const std::optional<std::string>& value) {
                  std::lock_guard lock(job.fieldsLock_);
                  job.checksum_ = value;
                })
        .build();
  }
};

// The fields are filled without the lock because no other thread can know the new job yet.
// uniqueId_ has to be set before updateDependencies(), which names the job folder and the log
// after it. The job must live in a shared_ptr, since later steps call shared_from_this().
std::shared_ptr<VISDocumentJob> VISDocumentJob::create(
    std::shared_ptr<VISDocumentOpenBasePayload> payload,
    std::shared_ptr<VISWebServiceIdentifier> identifier, const VISJobContext& context,
    bool hasPermission) {
  auto job = std::make_shared<VISDocumentJob>();
  job->uniqueId_ = context.system ? context.system->UUID() : std::string();
  job->identifier_ = std::move(identifier);
  job->payload_ = std::move(payload);
  job->hasPermission_ = hasPermission;
  job->updateDependencies(context);
  return job;
}

// Adapts create() to the general maker signature; a payload of another kind yields nullptr. The
// permission is read once, at creation, and counts as given when the context has no userPrivacy.
// openDocument() later acts on that stored answer.
VISJobMaker VISDocumentJob::jobMaker() {
  return [](const std::shared_ptr<VISSignaturePayload>& payload,
            const std::shared_ptr<VISWebServiceIdentifier>& identifier,
            const VISJobContext& context) -> std::shared_ptr<VISBackgroundJobs> {
    auto document = std::dynamic_pointer_cast<VISDocumentOpenBasePayload>(payload);
    if (!document) return nullptr;
    bool permission = context.userPrivacy ? context.userPrivacy->checkPermission() : true;
    return create(document, identifier, context, permission);
  };
}

const VISClassInfo& VISDocumentJob::staticClassInfo() {
  static const VISClassInfo info = VISDocumentJobMembers::build();
  return info;
}

// Only these six members reach the state file. Collaborators, the log and hasPermission_ are left
// out, and updateDependencies() is what supplies the collaborators.
bool VISDocumentJob::shouldSerialize(const std::string& member) const {
  return member == "payload" || member == "identifier" || member == "uniqueId" ||
         member == "documentManagerItem" || member == "orviaDocument" || member == "checksum";
}

// The reflection carries no declared member classes, so every object member names its class.
std::optional<std::string> VISDocumentJob::classType(const std::string& member) const {
  if (member == "identifier") return "VISAutomationManagerLoginCommandInfo";
  if (member == "payload") return "VISDocumentOpenBasePayload";
  if (member == "documentManagerItem") return "VISDocumentManagerItem";
  if (member == "orviaDocument") return "VISOrviaDocument";
  return std::nullopt;
}

// Replaces all collaborators and opens the job's log. The lock is taken twice instead of being
// held throughout, because jobFolder() and uniqueId() lock fieldsLock_ themselves, and jobFolder()
// needs the new context in place to find the jobs path.
void VISDocumentJob::updateDependencies(const VISJobContext& context) {
  std::shared_ptr<VISLogging> jobLog;
  VISPath folder;
  {
    std::lock_guard lock(fieldsLock_);
    collaborators_ = context;
  }
  folder = jobFolder();
  if (context.logger) {
    jobLog = context.logger->createLog(uniqueId(), folder / "joblog.txt", context.application);
  }
  std::lock_guard lock(fieldsLock_);
  log_ = jobLog ? jobLog : context.logger;
}

// Gives the job the identity of a live connection, which matters after a restart because a
// restored identity has no session id. makeCommunications() reads identifier_ at each call, so the
// next request uses the new one. A null connection leaves the old identity in place.
bool VISDocumentJob::updateConnection(const std::shared_ptr<VISOrviaCommunications>& connection,
                                      VISError* error) {
  if (!connection) return VISErrors::fail(error, VISErrorMissingValue, "The connection is nil");
  std::lock_guard lock(fieldsLock_);
  identifier_ = connection->identifier();
  return true;
}

// Without a jobs path the result is a relative path made of the id alone; prepare() fails in that
// case before it creates a folder.
VISPath VISDocumentJob::jobFolder() const {
  auto application = this->application();
  auto jobs = application ? application->jobsPath() : std::nullopt;
  return jobs ? *jobs / uniqueId() : VISPath(uniqueId());
}

// ---------------------------------------------------------------------------------------------
// Execute

void VISDocumentJob::execute() {
  // Blocks until the job is over, which for an edit includes the whole time the user has the
  // document open. The callbacks that end the wait must therefore come from another thread.
  VISError error;
  if (!prepare(&error)) {
    notify(localization()->documentCouldNotBeOpened(), VISNotificationTypeError);
    writeLog("Error: Unable to prepare job: " + error.description, 0);
    // Nothing has been downloaded, locked or listed on the status board yet, so only the manager
    // needs to hear of the end.
    if (auto manager = jobManager()) manager->notifyComplete(shared_from_this());
    return;
  }
  writeLog("NEW JOB CREATED: " + uniqueId(), 0);
  writeLog("Type: VISDocumentJob", 1);
  writeLog("Executing...", 1);
  writeLog("Attempt to get the document...", 2);
  if (auto log = this->log()) log->writeLogEntries(documentPayload()->createLogDictionary(), 3);
  // This check and the next one come before the download because downloading for an edit locks the
  // document on the server. A job refused here has no lock to release.
  if (!checkDocumentSafety()) {
    cleanupAndNotify();
    return;
  }
  auto manager = jobManager();
  if (manager && manager->isDocumentAlreadyOpenForCurrentUser(documentPayload(), identifier())) {
    writeLog("You already have this document open elsewhere", 1);
    notify(localization()->documentAlreadyOpen(), VISNotificationTypeWarning);
    cleanupAndNotify();
    return;
  }
  tryOpeningDocument();
  cleanupAndNotify();
}

bool VISDocumentJob::prepare(VISError* error) {
  auto application = this->application();
  if (!application || !application->jobsPath()) {
    return VISErrors::fail(error, VISErrorMissingValue, "The Jobs folder is not available");
  }
  auto fileIO = this->fileIO();
  if (!fileIO)
    return VISErrors::fail(error, VISErrorMissingValue, "The file system is not available");
  return fileIO->createDirectoryAtPath(jobFolder(), error);
}

// Answers false when the check cannot be carried out: a missing configuration or file name ends
// the job instead of letting the document through. If the configuration does not block
// executables, the name is not requested at all.
bool VISDocumentJob::checkDocumentSafety() {
  auto communications = makeCommunications();
  auto configurationManager = this->configurationManager();
  std::shared_ptr<VISOrviaConfigurations> configuration;
  VISError error;
  if (!configurationManager ||
      !configurationManager->getConfiguration(communications, &configuration, &error) ||
      !configuration) {
    writeLog("The file extension cannot be checked for safety. Unable to get configuration: " +
                 error.description,
             1);
    return false;
  }
  if (!configuration->executablesOpeningBlocked()) return true;
  std::string name;
  if (!communications || !communications->getDocumentFileName(&name, documentRequest(), &error)) {
    writeLog(
        "The file extension cannot be checked for safety. Unable to get the Orvia document name: " +
            error.description,
        1);
    return false;
  }
  // The extension starts at the last dot and includes it, so a blocked entry has to be written
  // with its dot. "report.pdf.EXE" gives ".EXE", which matches ".exe"; "README" has no dot and
  // passes.
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return true;
  const std::string extension = name.substr(dot);
  for (const std::string& blocked : configuration->fileExtensionsToBlock()) {
    if (!equalsIgnoringCase(extension, blocked)) continue;
    writeLog("Unsafe file extension: " + blocked + " for document: " + name, 1);
    notify(localization()->unsafeDocumentBlocked(name, blocked), VISNotificationTypeWarning);
    return false;
  }
  return true;
}

void VISDocumentJob::tryOpeningDocument() {
  VISError error;
  if (!openDocument(&error)) {
    writeLog("Error: Unable to open document: " + error.description, 1);
    // The download may have taken the server lock before a later step failed, for instance the
    // rename, so a failed edit is followed by an unlock.
    if (documentPayload()->documentAccessType() == VISDocumentEditAccess)
      (void)unlockDocument(nullptr);
    return;
  }
  // A view ends here, with no wait and no upload. The access type is read from the payload again
  // because openDocument() may have lowered an edit to a view.
  if (documentPayload()->documentAccessType() == VISDocumentViewAccess) return;
  lockWait();
  auto item = documentManagerItem();
  // The item is read after the wait because the callback stores it before it signals. After a
  // timeout there is no edit to compare, so only the lock is released.
  if (item && item->state() == VISDocumentStateTimedOut) {
    (void)unlockDocument(nullptr);
    return;
  }
  VISError uploadError;
  bool uploaded = uploadIfDifferent(&uploadError);
  releaseLockUnlessDiscarded(uploaded, uploadError);
}

// After a successful upload no separate unlock is sent. An unchanged file arrives as false with a
// cleared error and is unlocked, as is a failed upload with an error other than a rejected
// session.
void VISDocumentJob::releaseLockUnlessDiscarded(bool uploaded, const VISError& error) {
  // 403 on upload: the session the document was opened in has ended; its lock is not ours.
  if (!uploaded && error.code != VISErrorSessionRejected) (void)unlockDocument(nullptr);
}

// Fetches the document and hands it to its opener. On success orviaDocument_ is set, and for an
// edit checksum_ and documentManagerItem_ as well; the wait and the upload depend on all three.
bool VISDocumentJob::openDocument(VISError* error) {
  auto phrases = localization();
  auto payload = documentPayload();
  notify(phrases->retrievingDocument(), VISNotificationTypeInformation);
  if (!hasPermission_ && payload->documentAccessType() == VISDocumentEditAccess) {
    if (auto log = this->log()) {
      log->writeLogEntry("WARNING! The document will be opened for VIEWING ONLY.", 2,
                         std::string(kPrivacyIdentifier));
      log->writeLogEntry(
          "Cannot open the document for editing - document monitoring permissions have not been "
          "granted yet.",
          3, std::string(kPrivacyIdentifier));
    }
    // Changing the payload itself, not a local value, makes the rest of the job follow: the switch
    // below and tryOpeningDocument() both read the access type from it.
    payload->setDocumentAccessType(VISDocumentViewAccess);
  }
  std::shared_ptr<VISOrviaDocument> document;
  switch (payload->documentAccessType()) {
    case VISDocumentViewAccess: {
      // The copy for viewing goes to Downloads, outside the job folder, so cleanup does not remove
      // it while the user is reading.
      auto downloads = application()->downloadsPath();
      if (!downloads)
        return VISErrors::fail(error, VISErrorMissingValue,
                               "The Downloads folder is not available");
      if (!getDocument(&document, *downloads, error)) return false;
      {
        std::lock_guard lock(fieldsLock_);
        orviaDocument_ = document;
      }
      return openDocumentForViewing(error);
    }
    case VISDocumentEditAccess: {
      // A wake-up from now on must not be lost, however soon the window comes and goes.
      {
        std::lock_guard lock(jobWaitCondition_.mutex);
        jobWaitCondition_.signalled = false;
      }
      // The state must be on disk before the download takes the server lock. If the process stops
      // in between, the restored job has no documentManagerItem, so reactivate() takes its default
      // branch and sends the unlock.
      savePersistentState();
      if (!getDocument(&document, jobFolder(), error)) return false;
      {
        std::lock_guard lock(fieldsLock_);
        orviaDocument_ = document;
      }
      VISData bytes;
      if (!fileIO()->read(document->URL(), &bytes, error)) {
        notify(phrases->documentCouldNotBeOpened(), VISNotificationTypeError);
        return false;
      }
      // The digest is taken before the opener runs, so it describes the content as downloaded.
      // uploadIfDifferent() compares against it later.
      std::string digest = system()->md5String(bytes);
      {
        std::lock_guard lock(fieldsLock_);
        checksum_ = digest;
      }
      writeLog("Checksum before: " + digest, 2);
      return openDocumentForEditing(error);
    }
    // Reached by 0 and by other numbers that are neither 1 nor 2.
    default:
      return VISErrors::fail(error, VISErrorInvalidValue,
                             "AccessType must be 1 (view) or 2 (edit)");
  }
}

// Downloads into a new folder named by a UUID below baseDirectory, so two documents with the same
// file name do not collide. It notifies the user of its own failures, so the caller only has to
// pass the false on.
bool VISDocumentJob::getDocument(std::shared_ptr<VISOrviaDocument>* document,
                                 const VISPath& baseDirectory, VISError* error) {
  auto fileIO = this->fileIO();
  auto phrases = localization();
  VISPath folder = baseDirectory / system()->UUID();
  if ((!fileIO->directoryExistsAtPath(baseDirectory) &&
       !fileIO->createDirectoryAtPath(baseDirectory, error)) ||
      !fileIO->createDirectoryAtPath(folder, error)) {
    notify(phrases->documentCouldNotBeOpened(), VISNotificationTypeError);
    return false;
  }
  auto communications = makeCommunications();
  VISDownloadedFile file;
  VISError downloadError;
  if (communications &&
      communications->downloadDocument(documentRequest(), folder, fileIO, &file, &downloadError)) {
    auto downloaded = std::make_shared<VISOrviaDocument>(file);
    writeLog("Document '" + downloaded->orviaNameWithExtension().value_or("") + "' retrieved OK",
             2);
    writeLog("Saved to: " + downloaded->URL().string(), 2);
    VISPointerHelpers::set(document, downloaded);
    return true;
  }
  // Without a client the download call was skipped and downloadError is still unset, so the reason
  // is filled in here.
  if (!communications) {
    VISErrors::setError(&downloadError, VISErrorMissingValue,
                        "No Automation Manager client for the job");
  }
  // During a download a rejected session is reported as a lock held by another user. During an
  // upload the same code means that the session of the edit has ended.
  if (downloadError.code == VISErrorSessionRejected) {
    notify(phrases->openingDocumentForEditLocked(), VISNotificationTypeWarning);
    writeLog(
        "DOCUMENT LOCKED. The document could not be opened for editing.  It is already locked by "
        "another user.",
        1);
  } else {
    notify(phrases->documentCouldNotBeOpened(), VISNotificationTypeError);
  }
  VISPointerHelpers::set(error, downloadError);
  return false;
}

bool VISDocumentJob::openDocumentForViewing(VISError* error) {
  auto document = orviaDocument();
  // 0444 lets everyone read the file and nobody write it. It is set before the opener runs, so the
  // application is given a read-only file.
  if (!fileIO()->setAttributes(0444, document->URL(), error)) {
    notify(localization()->documentCouldNotBeOpened(), VISNotificationTypeError);
    return false;
  }
  notify(localization()->documentOpen(documentName()), VISNotificationTypeInformation);
  auto opener = documentPayload()->documentOpener();
  if (!opener)
    return VISErrors::fail(error, VISErrorPlatformFailure, "The payload has no document opener");
  if (!opener->openDocument(document, system(), log(), notifier(), localization(), error)) {
    return false;
  }
  // Listed only after the opener has succeeded, so a failed view leaves no entry.
  if (auto board = statusBoard()) {
    auto identity = identifier();
    board->viewing(uniqueId(), documentName(), document->URL(), identity ? identity->URL() : "");
  }
  return true;
}

// The order matters: the manager assigns a unique title, the file is renamed to it, the state is
// saved with the new path, and only then does the opener run. A failure after registration
// withdraws the registration; the server lock is left to tryOpeningDocument().
bool VISDocumentJob::openDocumentForEditing(VISError* error) {
  auto document = orviaDocument();
  auto manager = collaborators_.documentManager;
  auto self = shared_from_this();
  std::string title;
  std::shared_ptr<VISDocumentManagerItem> item;
  if (!manager || !manager->registerUniquelyNamedDocument(document->nameWithoutExtension(), &title,
                                                          self, &item, error)) {
    if (!manager)
      VISErrors::setError(error, VISErrorMissingValue, "The document manager is not available");
    notify(localization()->documentCouldNotBeOpened(), VISNotificationTypeError);
    writeLog("The document could not be registered: " + (error ? error->description : ""), 2);
    return false;
  }
  {
    std::lock_guard lock(fieldsLock_);
    // Stored at once so that the save further down includes the item. A restart then finds a
    // document state to resume from instead of falling into the default branch of reactivate().
    documentManagerItem_ = item;
  }
  VISPath renamed;
  if (!fileIO()->rename(document->URL(), title, &renamed, error)) {
    notify(localization()->documentCouldNotBeOpened(), VISNotificationTypeError);
    writeLog("The document could not be renamed: " + (error ? error->description : ""), 2);
    manager->unregisterPendingDocument(title, self);
    return false;
  }
  writeLog("Renamed to: " + renamed.string(), 2);
  // The new path has to be in the document before the next save, because reactivatedTitle()
  // recovers the title of a pending document from this file name.
  document->setURL(renamed);
  notify(localization()->documentOpenForEditX(documentName()), VISNotificationTypeInformation);
  savePersistentState();
  // The status entry is made before the opener runs, since documentOpened() applies WindowFound to
  // it from a callback.
  reportEditing(title, false);
  auto opener = documentPayload()->documentOpener();
  if (!opener ||
      !opener->openDocument(document, system(), log(), notifier(), localization(), error)) {
    if (!opener)
      VISErrors::setError(error, VISErrorPlatformFailure, "The payload has no document opener");
    manager->unregisterPendingDocument(title, self);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Waiting and the document manager's callbacks

void VISDocumentJob::lockWait() {
  // The predicate covers a signal sent before the wait began as well as spurious wake-ups. The
  // wait has no time limit of its own: it ends only through lockSignal(), which documentClosed()
  // and documentTimeout() reach.
  std::unique_lock lock(jobWaitCondition_.mutex);
  jobWaitCondition_.condition.wait(lock, [this] { return jobWaitCondition_.signalled; });
}

// The flag is set under the mutex; otherwise it could change between the waiter's test and its
// sleep, and the wake-up would be lost. It stays set until openDocument() or reactivate() clears
// it.
void VISDocumentJob::lockSignal() {
  std::lock_guard lock(jobWaitCondition_.mutex);
  jobWaitCondition_.signalled = true;
  jobWaitCondition_.condition.notify_all();
}

// Records the opened window but does not wake the job, because the edit has only begun. Saving the
// item lets a restart resume from this state.
void VISDocumentJob::documentOpened(std::shared_ptr<VISDocumentManagerItem> item) {
  if (!item) return;
  auto pid = item->processID();
  writeLog("DOCUMENT MANAGER notification: OPENED - The document '" +
               item->windowTitle().value_or("") +
               "' is now open with process ID: " + (pid ? pid->text() : "(null)"),
           1);
  {
    std::lock_guard lock(fieldsLock_);
    documentManagerItem_ = item;
  }
  savePersistentState();
  if (auto board = statusBoard())
    board->apply(uniqueId(), VISDocumentStatusBoard::Event::WindowFound);
}

void VISDocumentJob::documentClosed(std::shared_ptr<VISDocumentManagerItem> item) {
  if (!item) return;
  auto pid = item->processID();
  writeLog(
      "DOCUMENT MANAGER notification: CLOSED - The document '" + item->windowTitle().value_or("") +
          "' is no longer opened anywhere (previous process ID: " + (pid ? pid->text() : "(null)") +
          ")",
      1);
  updateDocumentManagerItemAndSignal(item);
}

void VISDocumentJob::documentTimeout(std::shared_ptr<VISDocumentManagerItem> item) {
  if (!item) return;
  // The duration is used for the log text only, with 180 as the value when there is no manager.
  // The timing itself is not done here.
  long seconds = collaborators_.documentManager
                     ? collaborators_.documentManager->documentTimeoutDuration()
                     : 180;
  writeLog("DOCUMENT MANAGER notification: TIMED-OUT after " + std::to_string(seconds) +
               " seconds - '" + item->originalTitle().value_or("") +
               "' did not open in an application for tracking",
           1);
  updateDocumentManagerItemAndSignal(item);
}

// The item is stored before the signal because the woken thread reads its state straight away to
// tell a timeout from a close. The save also comes first: once that thread reaches cleanup,
// savePersistentState() no longer writes.
void VISDocumentJob::updateDocumentManagerItemAndSignal(
    const std::shared_ptr<VISDocumentManagerItem>& item) {
  {
    std::lock_guard lock(fieldsLock_);
    documentManagerItem_ = item;
  }
  savePersistentState();
  lockSignal();
}

// ---------------------------------------------------------------------------------------------
// Upload, unlock, state

bool VISDocumentJob::uploadIfDifferent(VISError* error) {
  // True means that the changed content was uploaded. False with a cleared error means that the
  // file had not changed, and false with an error means that reading or uploading failed.
  writeLog("Uploading documents if different...", 1);
  auto document = orviaDocument();
  VISData bytes;
  VISError readError;
  if (!document) VISErrors::setError(&readError, VISErrorMissingValue, "The document is nil");
  if (!document || !fileIO()->read(document->URL(), &bytes, &readError)) {
    writeLog("Could not read file '" + (document ? document->URL().string() : "") +
                 "'.  Error: " + readError.description,
             2);
    notify(localization()->documentUploadFailed(), VISNotificationTypeError);
    VISPointerHelpers::set(error, readError);
    return false;
  }
  if (!compareChecksums(system()->md5String(bytes))) {
    // Clears whatever the caller's error held, so an unchanged file cannot be taken for a rejected
    // session.
    VISErrors::setNilError(error);
    return false;
  }
  notify(localization()->savingDocumentX(documentName()), VISNotificationTypeInformation);
  if (auto board = statusBoard()) {
    board->apply(uniqueId(), VISDocumentStatusBoard::Event::UploadStarted);
  }
  VISError uploadError;
  if (uploadWithRetries(bytes, &uploadError)) {
    writeLog("Upload successful - job is complete", 2);
    notify(localization()->documentXHasBeenSaved(documentName()), VISNotificationTypeInformation);
    return true;
  }
  VISPointerHelpers::set(error, uploadError);
  // This branch returns before preserveUnsavedDocument(), so the changed file goes away with the
  // job folder.
  if (uploadError.code == VISErrorSessionRejected) {
    writeLog("Discard document - the orvia sessionId has changed since the user started editing it",
             1);
    notify(localization()->documentXHasBeenDiscarded(documentName()), VISNotificationTypeWarning);
    lockSignal();
    return false;
  }
  writeLog("Error: The document could not be uploaded: " + uploadError.description, 1);
  notify(localization()->documentUploadFailed(), VISNotificationTypeError);
  VISPath kept;
  // Has to happen before cleanup removes the job folder, where the edited file still lies.
  if (preserveUnsavedDocument(&kept)) {
    if (auto board = statusBoard()) board->kept(uniqueId(), kept);
  }
  return false;
}

// Attempts count from 1 and the pause grows with them: one uploadRetryDelay after the first
// failure, two after the second, so a third attempt starts after 1 + 2 = 3 delays in total. Only
// errors that isTransient() accepts are retried, and the caller receives the last one.
bool VISDocumentJob::uploadWithRetries(const VISData& data, VISError* error) {
  for (int attempt = 1;; ++attempt) {
    // A new client for each attempt picks up an identity that updateConnection() may have set
    // during the pause.
    auto communications = makeCommunications();
    VISError attemptError;
    if (!communications) {
      VISErrors::setError(&attemptError, VISErrorMissingValue,
                          "No Automation Manager client for the job");
    } else if (communications->updateDocument(documentRequest(), data, &attemptError)) {
      return true;
    }
    if (attempt >= kUploadAttempts || !VISHTTPOrviaStatusHelper::isTransient(attemptError)) {
      VISPointerHelpers::set(error, attemptError);
      return false;
    }
    writeLog("Upload attempt " + std::to_string(attempt) +
                 " failed, trying again: " + attemptError.description,
             2);
    std::this_thread::sleep_for(collaborators_.uploadRetryDelay * attempt);
  }
}

// Decides by content, not by file date: a file saved again with the same bytes has the same digest
// and is not sent. Both digests are logged so that the decision can be followed later.
bool VISDocumentJob::compareChecksums(const std::string& current) {
  const std::string original = checksum().value_or("");
  writeLog("Checksum after: " + current, 2);
  bool differ = current != original;
  writeLog(differ ? "Uploading - the checksums differ"
                  : "Not uploading - the current checksum is the same as the original checksum",
           2);
  writeLog("Current:  " + current, 3);
  writeLog("Original: " + original, 3);
  return differ;
}

// The user's edit outlives the job folder: it is moved below the application support folder
// before the folder is removed. A move within the disk needs no room, so a full disk keeps it.
bool VISDocumentJob::preserveUnsavedDocument(VISPath* kept) {
  auto document = orviaDocument();
  auto application = this->application();
  auto support = application ? application->applicationSupportPath() : std::nullopt;
  if (!document || !support) {
    writeLog("Error: The changed document could not be kept: no application support folder", 1);
    return false;
  }
  // The job's id as folder name keeps equally named documents from different jobs apart.
  VISPath folder = *support / kUnsavedDocumentsFolder / uniqueId();
  // The server's name is preferred because the local file carries the unique title. A slash would
  // act as a path separator, so it becomes a space: "Q1/Q2.docx" is kept as "Q1 Q2.docx".
  std::string name = document->orviaNameWithExtension().value_or(
      document->nameWithExtension().value_or("document"));
  for (char& c : name) {
    if (c == '/') c = ' ';
  }
  VISPath target = folder / name;
  VISError error;
  if (!fileIO()->createDirectoryAtPath(folder, &error) ||
      !fileIO()->moveItem(document->URL(), target, &error)) {
    writeLog("Error: The changed document could not be kept: " + error.description, 1);
    return false;
  }
  (void)fileIO()->setAttributes(0644, target, nullptr);
  writeLog("The changed document was not uploaded and has been kept at: " + target.string(), 1);
  VISPointerHelpers::set(kept, target);
  return true;
}

// The callers in this class pass nullptr and carry on whatever the result, so the reason is
// collected in a local error and written to the log.
bool VISDocumentJob::unlockDocument(VISError* error) {
  writeLog("Unlock the document...", 2);
  auto communications = makeCommunications();
  VISError unlockError;
  if (communications && communications->unlockDocument(documentRequest(), &unlockError)) {
    writeLog("Document unlocked", 3);
    return true;
  }
  if (!communications) {
    VISErrors::setError(&unlockError, VISErrorMissingValue,
                        "No Automation Manager client for the job");
  }
  writeLog("Error: Unlocking the document: " + unlockError.description, 1);
  VISPointerHelpers::set(error, unlockError);
  return false;
}

// Rewrites the whole state file. serialiseLock_ keeps the job's thread and the manager's callbacks
// from writing at the same time. The getters take fieldsLock_ during the write, so this must not
// be called with that lock held.
void VISDocumentJob::savePersistentState() {
  std::lock_guard lock(serialiseLock_);
  // Once cleanup has begun the folder is going away; a late callback must not bring it back.
  if (finished_) return;
  writeLog("Writing persistent state information to disk", 1);
  std::string text;
  VISError error;
  auto application = this->application();
  std::string fileName = application ? application->persistedDataFilename() : "data.json";
  if (fileName.empty()) fileName = "data.json";
  if (!VISJobPersistence::write(*this, &text, &error) ||
      !fileIO()->write(text, jobFolder() / fileName, &error)) {
    // A failed write does not stop the job; it only means that a restart cannot resume from this
    // point.
    writeLog("Cannot write persistent data to disk: " + std::to_string(error.code), 1);
  }
}

// ---------------------------------------------------------------------------------------------
// Reactivation

void VISDocumentJob::reactivate() {
  // Resumes a job from its saved item. Closed and timed-out items signal at once, so the wait
  // below returns immediately; pending and tracked ones go back to the manager; a job without a
  // known state releases its edit lock and ends.
  writeLog("Reactivating job: " + uniqueId(), 1);
  if (auto log = this->log(); log && documentPayload()) {
    log->writeLogEntries(documentPayload()->createLogDictionary(), 2);
  }
  logNameAndState();
  auto item = documentManagerItem();
  if (item) item->setOwner(shared_from_this());
  {
    // Cleared before the switch because two of its branches signal right away. Clearing the flag
    // after them would erase that signal and leave lockWait() blocked.
    std::lock_guard lock(jobWaitCondition_.mutex);
    jobWaitCondition_.signalled = false;
  }
  long state = item ? item->state() : VISDocumentStateUnknown;
  auto manager = collaborators_.documentManager;
  switch (state) {
    case VISDocumentStateTimedOut:
      writeLog("The reactivated document job has timed-out", 1);
      updateDocumentManagerItemAndSignal(item);
      break;
    case VISDocumentStateClosed:
      writeLog("The reactivated document job is closed", 1);
      updateDocumentManagerItemAndSignal(item);
      break;
    case VISDocumentStatePending: {
      auto document = orviaDocument();
      std::string title = reactivatedTitle().value_or("");
      // A title that is not empty also proves that document is set, since reactivatedTitle() takes
      // a pending title from the document's file name. The code below relies on this when it uses
      // the document.
      if (!manager || title.empty()) {
        cleanupAndNotify();
        return;
      }
      // No application can show a file that is gone: waiting out the 180 s would only delay
      // the release of the lock.
      if (!localFileExists(document->URL())) {
        writeLog("The reactivated document's file no longer exists: " + document->URL().string(),
                 1);
        manager->unregisterPendingDocument(title, shared_from_this());
        (void)unlockDocument(nullptr);
        cleanupAndNotify();
        return;
      }
      // Reported first: the manager may hold it at once, and the tray marks what it lists.
      reportEditing(title, false);
      manager->updatePendingState(item, title, true);
      break;
    }
    case VISDocumentStateTracking:
      if (!manager) {
        cleanupAndNotify();
        return;
      }
      // Passes true because a tracked item's window was already found before the restart, so the
      // board shows it as open instead of waiting.
      reportEditing(reactivatedTitle().value_or(""), true);
      manager->startTracking(item, true);
      break;
    default:
      // The agent stopped between the edit download, which locked the document on the server,
      // and the registration of its window: nobody else would ever release that lock.
      writeLog("The reactivated document job has no document state: releasing its lock", 1);
      if (auto payload = documentPayload();
          payload && payload->documentAccessType() == VISDocumentEditAccess) {
        (void)unlockDocument(nullptr);
      }
      cleanupAndNotify();
      return;
  }
  // Only the four states that left the switch by break get here; the other paths have already
  // cleaned up. From this point the job ends as an edit does in tryOpeningDocument().
  lockWait();
  VISError error;
  bool uploaded = uploadIfDifferent(&error);
  releaseLockUnlessDiscarded(uploaded, error);
  cleanupAndNotify();
}

// Finds the unique title that the manager and the status board need. A tracked item holds it as
// originalTitle(), while for a pending one it is read from the file name. Other states give no
// title.
std::optional<std::string> VISDocumentJob::reactivatedTitle() const {
  auto item = documentManagerItem();
  if (!item) return std::nullopt;
  if (item->state() == VISDocumentStateTracking) return item->originalTitle();
  if (item->state() != VISDocumentStatePending) return std::nullopt;
  // A pending item still carries the name before the tag; the renamed file carries the title.
  auto document = orviaDocument();
  auto title = document ? document->nameWithoutExtension() : std::nullopt;
  if (!title || title->empty()) return std::nullopt;
  return title;
}

// Looks for the exact file name in a listing of the parent folder. A listing that fails also
// counts as absent, which makes reactivate() release the lock and end a pending job.
bool VISDocumentJob::localFileExists(const VISPath& file) const {
  auto fileIO = this->fileIO();
  std::vector<std::string> names;
  if (!fileIO || !fileIO->contentsOfDirectoryAtPath(file.parent_path(), &names)) return false;
  return std::find(names.begin(), names.end(), file.filename().string()) != names.end();
}

void VISDocumentJob::logNameAndState() {
  auto document = orviaDocument();
  auto name = document ? document->orviaNameWithExtension() : std::nullopt;
  writeLog(name ? "Document name is '" + *name + "'" : "Document name is not set", 2);
  auto item = documentManagerItem();
  writeLog(item ? "Reactivation mode is '" + item->stateDescription() + "'"
                : "Reactivation mode is not set",
           2);
}

// ---------------------------------------------------------------------------------------------
// Cleanup

void VISDocumentJob::cleanupAndNotify() {
  // The manager is told last, when the folder removal has been tried and the status board knows
  // that the job has ended. shared_from_this() keeps the job alive during that call.
  writeLog("Job completed - cleanup", 0);
  cleanup();
  if (auto board = statusBoard()) board->ended(uniqueId());
  if (auto manager = jobManager()) manager->notifyComplete(shared_from_this());
}

void VISDocumentJob::cleanup() {
  {
    // Taking the lock waits for a state write in progress, and the flag turns away later ones. The
    // folder may be removed only after that, or a write could still put files into it.
    std::lock_guard lock(serialiseLock_);
    finished_ = true;
  }
  cleanupJobFolder();
}

void VISDocumentJob::cleanupJobFolder() {
  VISJobFolder::remove(fileIO(), jobFolder(),
                       [this](const std::string& line) { writeLog(line, 0); });
}

// ---------------------------------------------------------------------------------------------
// Helpers and accessors

void VISDocumentJob::notify(const std::string& message, long type) {
  auto notifier = this->notifier();
  auto phrases = localization();
  // A phrase without text shows nothing, so an empty message is a way to suppress a notification.
  if (notifier && !message.empty()) {
    notifier->show(message, phrases ? phrases->appNameAndVersionLocalized() : "", type);
  }
}

std::shared_ptr<VISDocumentStatusBoard> VISDocumentJob::statusBoard() const {
  // The manager is asked without this job's lock held: it calls into its jobs while holding its
  // own, and the two locks taken in both orders could block both threads for good.
  std::shared_ptr<VISDocumentManagers> manager;
  {
    std::lock_guard lock(fieldsLock_);
    manager = collaborators_.documentManager;
  }
  return manager ? manager->statusBoard() : nullptr;
}

// Sends the path and checksum as they are stored at this moment, so it has to run after those
// fields are filled. Without a board or a document it does nothing.
void VISDocumentJob::reportEditing(const std::string& uniqueTitle, bool windowFound) {
  auto board = statusBoard();
  auto document = orviaDocument();
  if (!board || !document) return;
  auto identity = identifier();
  board->editing(uniqueId(), documentName(), document->URL(), uniqueTitle,
                 identity ? identity->URL() : "", checksum().value_or(""),
                 windowFound ? VISDocumentStatus::Open : VISDocumentStatus::WaitingForWindow);
}

std::string VISDocumentJob::documentName() const {
  auto document = orviaDocument();
  return document ? document->orviaNameWithExtension().value_or("") : "";
}

// Builds a client from the current identity at each call. The result is nullptr when the factory
// or the identity is missing, and callers have to test for that. The factory runs with fieldsLock_
// held, so it must not call back into this job's accessors.
std::shared_ptr<VISOrviaCommunications> VISDocumentJob::makeCommunications() const {
  std::lock_guard lock(fieldsLock_);
  if (!collaborators_.communications || !identifier_) return nullptr;
  return collaborators_.communications(identifier_, collaborators_.orviaServer);
}

// log() returns a copy of the pointer and releases fieldsLock_, so the write itself happens
// outside that lock. A caller must not hold fieldsLock_ here, because log() takes it.
void VISDocumentJob::writeLog(const std::string& message, long indentation) const {
  if (auto log = this->log()) log->writeLogEntry(message, indentation);
}

// Defines a getter and setter that both work under fieldsLock_. The getter returns a copy of the
// shared pointer, so the object stays alive for its caller even if the setter replaces it a moment
// later.
#define VIS_JOB_PROPERTY(Type, getter, setter, field)        \
  std::shared_ptr<Type> VISDocumentJob::getter() const {     \
    std::lock_guard lock(fieldsLock_);                       \
    return field;                                            \
  }                                                          \
  void VISDocumentJob::setter(std::shared_ptr<Type> value) { \
    std::lock_guard lock(fieldsLock_);                       \
    field = std::move(value);                                \
  }

// Each setter replaces a single collaborator or the log; a later updateDependencies() overwrites
// these values again.
VIS_JOB_PROPERTY(VISHTTPOrviaServers, orviaServer, setOrviaServer, collaborators_.orviaServer)
VIS_JOB_PROPERTY(VISApplicationWrappers, application, setApplication, collaborators_.application)
VIS_JOB_PROPERTY(VISLogging, log, setLog, log_)
VIS_JOB_PROPERTY(VISNotificationManagers, notifier, setNotifier, collaborators_.notifier)
VIS_JOB_PROPERTY(VISFileIOWrappers, fileIO, setFileIO, collaborators_.fileIO)
VIS_JOB_PROPERTY(VISOrviaLocalizations, localization, setLocalization, collaborators_.localization)
VIS_JOB_PROPERTY(VISJobManagers, jobManager, setJobManager, collaborators_.jobManager)
VIS_JOB_PROPERTY(VISConfigurationManagers, configurationManager, setConfigurationManager,
                 collaborators_.configurationManager)
#undef VIS_JOB_PROPERTY

std::shared_ptr<VISSystemWrappers> VISDocumentJob::system() const {
  std::lock_guard lock(fieldsLock_);
  return collaborators_.system;
}

std::string VISDocumentJob::uniqueId() const {
  std::lock_guard lock(fieldsLock_);
  return uniqueId_;
}

// Return types of shared_ptr cannot be covariant, so this gives the base type and
// documentPayload() gives the typed one.
std::shared_ptr<VISSignaturePayload> VISDocumentJob::payload() const {
  return documentPayload();
}

std::shared_ptr<VISDocumentOpenBasePayload> VISDocumentJob::documentPayload() const {
  std::lock_guard lock(fieldsLock_);
  return payload_;
}

// The request is asked of the payload at each call instead of being kept in the job. A job without
// a payload has no request.
std::optional<VISDocumentRequest> VISDocumentJob::documentRequest() const {
  auto payload = documentPayload();
  if (!payload) return std::nullopt;
  return payload->documentRequest();
}

std::shared_ptr<VISWebServiceIdentifier> VISDocumentJob::identifier() const {
  std::lock_guard lock(fieldsLock_);
  return identifier_;
}

std::shared_ptr<VISOrviaDocument> VISDocumentJob::orviaDocument() const {
  std::lock_guard lock(fieldsLock_);
  return orviaDocument_;
}

std::shared_ptr<VISDocumentManagerItem> VISDocumentJob::documentManagerItem() const {
  std::lock_guard lock(fieldsLock_);
  return documentManagerItem_;
}

// Has no value until an edit download has been hashed; a view never sets it.
std::optional<std::string> VISDocumentJob::checksum() const {
  std::lock_guard lock(fieldsLock_);
  return checksum_;
}
