#include "jobs/VISJobManager.h"

#include <thread>

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISErrors.h"
#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISLocalizationManagers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalization.h"
#include "foundation/VISOrviaLocalizations.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISUserPrivacyChecks.h"
#include "jobs/VISDocumentJob.h"
#include "jobs/VISDocumentManagerItem.h"
#include "jobs/VISDocumentManagers.h"
#include "jobs/VISDocumentOpenBasePayload.h"
#include "jobs/VISJobPersistence.h"
#include "jobs/VISJobsRegistration.h"
#include "jobs/VISRequestKinds.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISOrviaCommunications.h"
#include "server/VISWebServiceIdentifier.h"

VISJobManager::VISJobManager(VISJobContext context,
                             std::shared_ptr<const VISRequestKinds> requestKinds)
    : context_(std::move(context)), requestKinds_(std::move(requestKinds)) {
  context_.jobManager = nullptr;
  context_.localization = nullptr;
  if (!context_.communications) {
    context_.communications = VISAutomationManagerCommunication::factory();
  }
  if (!requestKinds_) {
    auto kinds = std::make_shared<VISRequestKinds>();
    VISJobsRegistration::addRequestKinds(*kinds);
    requestKinds_ = std::move(kinds);
  }
}

VISJobManager::~VISJobManager() = default;

void VISJobManager::log(const std::string& message, long indentation) const {
  if (context_.logger) context_.logger->writeLogEntry(message, indentation);
}

std::size_t VISJobManager::activeBackgroundJobCount() const {
  std::lock_guard lock(locker_);
  return backgroundJobs_.size();
}

bool VISJobManager::createJob(std::shared_ptr<VISBackgroundJobs>* job,
                              std::shared_ptr<VISSignaturePayload> payload,
                              std::shared_ptr<VISWebServiceIdentifier> identifier,
                              VISError* error) {
  if (!payload)
    return VISErrors::fail(error, VISErrorMissingValue, "The payload is nil - cannot create a job");
  if (!job)
    return VISErrors::fail(error, VISErrorMissingValue, "The job is NULL - cannot create a job");
  VISJobContext context = contextFor(identifier);
  const VISRequestKind* kind = requestKinds_->forPayload(*payload);
  if (kind && kind->makeJob) {
    if (auto made = kind->makeJob(payload, identifier, context)) {
      *job = std::move(made);
      return true;
    }
  }
  std::string text = "Unsupported job type for payload: " + payload->type().value_or("(null)");
  if (context_.notifier) {
    context_.notifier->show(context.localization->unsupportedFeature(),
                            context.localization->appNameAndVersionLocalized(),
                            VISNotificationTypeError);
  }
  return VISErrors::fail(error, VISErrorPlatformFailure, text);
}

VISJobContext VISJobManager::contextFor(
    const std::shared_ptr<VISWebServiceIdentifier>& identifier) {
  VISJobContext context = context_;
  context.jobManager = shared_from_this();
  std::shared_ptr<VISOrviaLocalization> phrases;
  if (context_.localizer) phrases = context_.localizer->getLocalization(identifier);
  if (!phrases) phrases = std::make_shared<VISOrviaLocalization>(nullptr, context_.application);
  context.localization = std::move(phrases);
  return context;
}

void VISJobManager::startBackgroundJob(std::shared_ptr<VISBackgroundJobs> job) {
  if (!job) return;
  std::lock_guard lock(locker_);
  backgroundJobs_.push_back(job);
  jobDispatchQueue_.submit([job] { job->execute(); });
  jobsChanged_.notify_all();
}

void VISJobManager::notifyComplete(const std::shared_ptr<VISBackgroundJobs>& job) {
  std::lock_guard lock(locker_);
  std::erase(backgroundJobs_, job);
  jobsChanged_.notify_all();
}

bool VISJobManager::waitForNoActiveJobs(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(locker_);
  return jobsChanged_.wait_for(lock, timeout, [this] { return backgroundJobs_.empty(); });
}

bool VISJobManager::isDocumentAlreadyOpenForCurrentUser(
    const std::shared_ptr<VISDocumentOpenBasePayload>& payload,
    const std::shared_ptr<VISWebServiceIdentifier>& identifier) {
  if (!payload) return false;
  std::lock_guard lock(locker_);
  for (const auto& job : backgroundJobs_) {
    if (!job || &job->classInfo() != &VISDocumentJob::staticClassInfo()) continue;
    auto other = std::static_pointer_cast<VISDocumentJob>(job)->documentPayload();
    if (!other || other == payload) continue;
    auto otherIdentity = job->identifier();
    if (!other->isEqual(*payload)) continue;
    if (otherIdentity && identifier && otherIdentity->isEqual(*identifier)) return true;
  }
  return false;
}

bool VISJobManager::isDocumentJobActive(const std::shared_ptr<VISBackgroundJobs>& job) const {
  if (!job) return false;
  const std::string id = job->uniqueId();
  for (const auto& listed : backgroundJobs_) {
    if (listed && listed->uniqueId() == id) return true;
  }
  return false;
}

bool VISJobManager::getPersistedJobFiles(std::vector<std::string>* files, VISError* error) {
  auto jobs = context_.application ? context_.application->jobsPath() : std::nullopt;
  if (!jobs)
    return VISErrors::fail(error, VISErrorMissingValue, "The Jobs folder is not available");
  if (!context_.fileIO->directoryExistsAtPath(*jobs) &&
      !context_.fileIO->createDirectoryAtPath(*jobs, error)) {
    return false;
  }
  std::vector<std::string> paths;
  if (!context_.fileIO->subpathsOfDirectoryAtPath(*jobs, &paths, error)) return false;
  std::string name = context_.application->persistedDataFilename();
  if (name.empty()) name = "data.json";
  std::vector<std::string> result;
  for (const std::string& path : paths) {
    if (path.size() >= name.size() &&
        path.compare(path.size() - name.size(), name.size(), name) == 0) {
      result.push_back(path);
    }
  }
  VISPointerHelpers::set(files, std::move(result));
  return true;
}

// A job works in, and at its end removes, the folder its uniqueId names: a state file whose
// uniqueId is empty, a path or another job's folder would make it remove the wrong folder.
bool VISJobManager::namesItsFolder(const VISDocumentJob& job, const std::string& file,
                                   VISError* error) {
  const std::string id = job.uniqueId();
  const std::string folder = VISPath(file).parent_path().string();
  if (!id.empty() && id == folder) return true;
  return VISErrors::fail(
      error, VISErrorInvalidValue,
      "The job's uniqueId '" + id + "' does not name its folder '" + folder + "'");
}

std::vector<std::shared_ptr<VISDocumentJob>> VISJobManager::deserializeBackgroundJobs(
    const std::vector<std::string>& files,
    const std::shared_ptr<VISOrviaCommunications>& connection) {
  std::vector<std::shared_ptr<VISDocumentJob>> jobs;
  auto connectionIdentity = connection ? connection->identifier() : nullptr;
  const VISPath folder = *context_.application->jobsPath();
  for (const std::string& file : files) {
    log("Loading persisted job at '" + file + "'...", 1);
    VISData bytes;
    VISError error;
    // A FIFO would hang the login and a link to a device would exhaust memory.
    if (!context_.fileIO->readRegularFile(folder / file, folder, kStateFileLimit, &bytes, &error)) {
      log("Failed to read persistent job: " + error.description, 2);
      continue;
    }
    std::shared_ptr<VISDocumentJob> job;
    if (!VISJobPersistence::read(bytes, &job, &error) || !namesItsFolder(*job, file, &error)) {
      log("Failed to deserialize persistent job: " + error.description, 2);
      continue;
    }
    auto identity = job->identifier();
    if (identity && connectionIdentity && identity->isEqual(*connectionIdentity)) {
      log("Adding persisted job " + job->uniqueId() + " for current connection", 2);
      jobs.push_back(job);
    } else {
      log("Ignoring persisted job " + job->uniqueId() + ".  Not for current connection", 2);
    }
  }
  return jobs;
}

// A tag belongs to one document: while another document holds the tag of this one, bringing
// it back would let either take the other's window. It waits on disk for a later login.
bool VISJobManager::reserveDocumentTitle(const VISDocumentJob& job) {
  auto title = job.reactivatedTitle();
  if (!title || !context_.documentManager) return true;
  VISError error;
  if (context_.documentManager->reserveReactivatedTitle(*title, job.documentManagerItem(),
                                                        &error)) {
    return true;
  }
  log("Not reactivating persisted job " + job.uniqueId() + ": " + error.description +
          ". It stays on disk for a later login",
      1);
  return false;
}

void VISJobManager::reactivateBackgroundJobs(std::shared_ptr<VISOrviaCommunications> connection) {
  std::vector<std::string> files;
  VISError error;
  if (!getPersistedJobFiles(&files, &error)) {
    log("There was problem reading the persisted job files: " + error.description, 1);
    return;
  }
  auto jobs = deserializeBackgroundJobs(files, connection);
  log("REACTIVATION", 0);
  log("Found " + std::to_string(jobs.size()) + " persisted job(s) on disk", 0);
  for (const auto& job : jobs) {
    std::lock_guard lock(locker_);
    if (isDocumentJobActive(job) || !reserveDocumentTitle(*job)) continue;
    job->updateDependencies(contextFor(job->identifier()));
    VISError connectionError;
    if (!job->updateConnection(connection, &connectionError)) {
      log("Could not update the document job's connection: " + connectionError.description, 0);
    }
    backgroundJobs_.push_back(job);
    jobDispatchQueue_.submit([job] { job->reactivate(); });
    jobsChanged_.notify_all();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}
