#include "email/VISOneShotJob.h"

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalizations.h"
#include "foundation/VISSystemWrappers.h"
#include "jobs/VISJobFolder.h"
#include "jobs/VISJobManagers.h"
#include "jobs/VISSessionlessCopy.h"
#include "server/VISWebServiceIdentifier.h"

VISOneShotJob::VISOneShotJob(std::string className,
                             std::shared_ptr<VISWebServiceIdentifier> identifier,
                             const VISJobContext& context)
    : className_(std::move(className)), identifier_(std::move(identifier)), context_(context) {
  uniqueId_ = context_.system ? context_.system->UUID() : std::string();
  if (context_.logger) {
    auto child =
        context_.logger->createLog(uniqueId_, jobFolder() / "joblog.txt", context_.application);
    if (child) context_.logger = child;
  }
}

bool VISOneShotJob::shouldSerialize(const std::string& member) const {
  return member == "payload" || member == "identifier" || member == "uniqueId";
}

std::optional<std::string> VISOneShotJob::classType(const std::string& member) const {
  if (member == "identifier") return "VISAutomationManagerLoginCommandInfo";
  return std::nullopt;
}

VISMemberValue VISOneShotJob::sessionless(const std::shared_ptr<VISSerializable>& object) {
  return VISSessionlessCopy::memberValue(object);
}

void VISOneShotJob::execute() {
  if (!prepare()) {
    notifyComplete();
    return;
  }
  writeLog("Executing...", 1);
  run();
}

VISPath VISOneShotJob::jobFolder() const {
  auto application = this->application();
  auto jobs = application ? application->jobsPath() : std::nullopt;
  return jobs ? *jobs / uniqueId_ : VISPath(uniqueId_);
}

bool VISOneShotJob::prepare(VISError* error) {
  auto fileIO = this->fileIO();
  VISError failure;
  if (!fileIO || !fileIO->createDirectoryAtPath(jobFolder(), &failure)) {
    if (!fileIO) failure.description = "no file-system wrapper";
    writeLog("Error: Unable to prepare job: " + failure.description, 0);
    if (error) *error = failure;
    return false;
  }
  writeLog("NEW JOB CREATED: " + uniqueId_, 0);
  writeLog("Type: " + className_, 1);
  return true;
}

void VISOneShotJob::cleanupAndNotify() {
  cleanup();
  notifyComplete();
}

void VISOneShotJob::notifyComplete() {
  if (auto manager = jobManager()) manager->notifyComplete(shared_from_this());
}

void VISOneShotJob::cleanup() {
  writeLog("Job completed - cleanup", 0);
  cleanupJobFolder();
}

void VISOneShotJob::cleanupJobFolder() {
  VISJobFolder::remove(fileIO(), jobFolder(),
                       [this](const std::string& line) { writeLog(line, 0); });
}

void VISOneShotJob::writeLog(const std::string& message, long indentation) const {
  if (auto log = this->log()) log->writeLogEntry(message, indentation);
}

void VISOneShotJob::notify(const std::string& message, long type) const {
  auto notifier = this->notifier();
  auto phrases = localization();
  if (notifier && !message.empty()) {
    notifier->show(message, phrases ? phrases->appNameAndVersionLocalized() : "", type);
  }
}

std::shared_ptr<VISOrviaCommunications> VISOneShotJob::makeCommunications() const {
  std::lock_guard guard(lock_);
  if (!context_.communications) return nullptr;
  return context_.communications(identifier_, context_.orviaServer);
}

std::shared_ptr<VISSystemWrappers> VISOneShotJob::system() const {
  std::lock_guard guard(lock_);
  return context_.system;
}

#define VIS_ONE_SHOT_PROPERTY(Type, getter, setter, field)  \
  std::shared_ptr<Type> VISOneShotJob::getter() const {     \
    std::lock_guard guard(lock_);                           \
    return context_.field;                                  \
  }                                                         \
  void VISOneShotJob::setter(std::shared_ptr<Type> value) { \
    std::lock_guard guard(lock_);                           \
    context_.field = std::move(value);                      \
  }

VIS_ONE_SHOT_PROPERTY(VISHTTPOrviaServers, orviaServer, setOrviaServer, orviaServer)
VIS_ONE_SHOT_PROPERTY(VISApplicationWrappers, application, setApplication, application)
VIS_ONE_SHOT_PROPERTY(VISLogging, log, setLog, logger)
VIS_ONE_SHOT_PROPERTY(VISNotificationManagers, notifier, setNotifier, notifier)
VIS_ONE_SHOT_PROPERTY(VISFileIOWrappers, fileIO, setFileIO, fileIO)
VIS_ONE_SHOT_PROPERTY(VISOrviaLocalizations, localization, setLocalization, localization)
VIS_ONE_SHOT_PROPERTY(VISJobManagers, jobManager, setJobManager, jobManager)
VIS_ONE_SHOT_PROPERTY(VISConfigurationManagers, configurationManager, setConfigurationManager,
                      configurationManager)

#undef VIS_ONE_SHOT_PROPERTY
