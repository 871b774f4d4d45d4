#include "installer/VISUpdater.h"

#include <cctype>
#include <chrono>
#include <cstdio>

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISErrors.h"
#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISLogger.h"
#include "foundation/VISMainThread.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISSecretMasking.h"
#include "foundation/VISStringHelpers.h"
#include "foundation/VISSystemWrappers.h"
#include "update/VISUpdateAttempt.h"
#include "update/VISUpdateSystemWrappers.h"

namespace {

const std::string kShortStars(31, '*');
const std::string kBannerStars(42, '*');
const std::string kErrorStars(116, '*');

// The launch URI carries the session id: logs show it masked.
std::string masked(const std::string& text) {
  return VISSecretMasking::maskSessionIdInURI(text);
}

}  // namespace

VISUpdater::VISUpdater(std::vector<std::string> commandLineArguments, VISInstallerContext context)
    : commandLineArguments_(std::move(commandLineArguments)),
      application_(std::move(context.application)),
      system_(std::move(context.system)),
      updateSystem_(std::move(context.updateSystem)),
      notifier_(std::move(context.notifier)),
      fileIO_(std::move(context.fileIO)),
      mainThread_(std::move(context.mainThread)),
      log_(std::move(context.log)),
      copier_(std::move(context.copier)) {
  if (!log_) {
    VISPath folder = application_->logsPath().value_or(VISPath());
    log_ = std::make_shared<VISLogger>(std::string(kLogIdentifier), folder / kLogFileName,
                                       application_);
  }
  applicationNameWithExtension_ = application_->applicationName() + ".app";
  applicationsFolder_ = system_->homeDirectoryURL() / "Applications";
  applicationDestinationPath_ = applicationsFolder_ / applicationNameWithExtension_;
  swap_ = std::make_unique<VISBundleSwap>(
      applicationsFolder_, applicationNameWithExtension_, std::move(context.renames),
      [this](const std::string& message, long indentation) { this->log(message, indentation); });
  initializeDefaultPhrases();
}

void VISUpdater::initializeDefaultPhrases() {
  mainTitleLocalizedPhrase_ = application_->applicationName();
  uninstallingLocalizedPhrase_ = "Removing current version";
  installingLocalizedPhrase_ = "Installing new version";
  problemLocalizedPhrase_ = "The update process has failed - see the UpdaterLog.txt for details";
}

void VISUpdater::log(const std::string& message, long indentation) const {
  log_->writeLogEntry(message, indentation);
}

void VISUpdater::notify(const std::string& text, long type) {
  if (notifier_) notifier_->show(text, mainTitleLocalizedPhrase_, type);
}

void VISUpdater::start() {
  log("", 0);
  log(kBannerStars, 0);
  log("* INSTALLER/UPDATER APPLICATION LAUNCHED *", 0);
  log(kBannerStars, 0);
  log("Version: " + application_->appVersion(), 1);
  preInstall();
}

void VISUpdater::preInstall() {
  logInitialCommandLineArguments();
  if (commandLineArguments_.size() == 6) {
    VISError error;
    if (!processCommandLineArguments(&error)) {
      log("ERROR: " + error.description, 1);
      // A caller that passed bad arguments learns it from the status as well as from the log.
      finish(kBadArgumentsStatus);
      return;
    }
    logExtractedCommandLineArguments();
  }
  notify(uninstallingLocalizedPhrase_, VISNotificationTypeInformation);
  ensureApplicationHasExitedAndInstall();
}

void VISUpdater::logInitialCommandLineArguments() {
  log("", 1);
  log("Initial command line arguments:-", 1);
  for (size_t index = 1; index < commandLineArguments_.size(); ++index) {
    log("Argument #" + std::to_string(index) + " : " + masked(commandLineArguments_[index]), 2);
  }
}

bool VISUpdater::validateArguments(VISError* error) {
  for (size_t index = 1; index < commandLineArguments_.size(); ++index) {
    if (commandLineArguments_[index].empty()) {
      return VISErrors::fail(error, VISErrorEmptyValue,
                             "The argument at index " + std::to_string(index) + " zero length");
    }
  }
  return true;
}

bool VISUpdater::isVarnOrviaURI(const std::string& text) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (unsigned char c : scheme) {
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return VISStringHelpers::toLower(scheme) == "varnorvia";
}

bool VISUpdater::processCommandLineArguments(VISError* error) {
  if (!validateArguments(error)) return false;
  const std::string& uri = commandLineArguments_[1];
  if (!isVarnOrviaURI(uri)) {
    return VISErrors::fail(error, VISErrorNotFound,
                           "The value for the launch URI (" + masked(uri) + ") is invalid");
  }
  launchUri_ = uri;
  mainTitleLocalizedPhrase_ = commandLineArguments_[2];
  uninstallingLocalizedPhrase_ = commandLineArguments_[3];
  installingLocalizedPhrase_ = commandLineArguments_[4];
  problemLocalizedPhrase_ = commandLineArguments_[5];
  return true;
}

void VISUpdater::logExtractedCommandLineArguments() {
  log("", 1);
  log("Extracted command line arguments:-", 1);
  log("                 Launch URI: " + masked(launchUri_.value_or("")), 2);
  log("       Localized main title: " + mainTitleLocalizedPhrase_, 2);
  log("        Uninstalling phrase: " + uninstallingLocalizedPhrase_, 2);
  log("          Installing phrase: " + installingLocalizedPhrase_, 2);
  log("Installation problem phrase: " + problemLocalizedPhrase_, 2);
}

void VISUpdater::ensureApplicationHasExitedAndInstall() {
  const std::string name = application_->applicationName();
  if (processCheckAttempts_ == 0) log("Checking the Orvia Desktop Agent is not running...", 1);
  if (!updateSystem_->checkApplicationIsRunning(name)) {
    log("The Orvia Desktop Agent is not running. Continuing...", 2);
    installApplication();
    return;
  }
  ++processCheckAttempts_;
  if (processCheckAttempts_ <= kMaximumProcessChecks) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "Still running.  Waiting %.2f seconds for process %s to exit... (Attempt %lu "
                  "of %lu)",
                  kProcessCheckIntervalSeconds, name.c_str(), processCheckAttempts_,
                  kMaximumProcessChecks);
    log(line, 2);
    mainThread_->scheduleOnce(
        std::chrono::milliseconds(static_cast<long>(kProcessCheckIntervalSeconds * 1000)),
        [this] { ensureApplicationHasExitedAndInstall(); });
    return;
  }
  log("The Orvia Desktop Agent process did not exit after " +
          std::to_string(kMaximumProcessChecks) + " checks.  The process '" + name +
          "' will now be terminated before continuing...",
      2);
  updateSystem_->killApplication(name);
  installApplication();
}

void VISUpdater::installApplication() {
  log("Updating...", 1);
  int status = 0;
  VISError error;
  if (!prepareDestinationFolder(&error)) {
    log("ERROR There is a problem with the destination path for the applications: " +
            error.description,
        1);
    status = 1;
  }
  // What an Installer killed earlier left (the agent has exited: nothing else uses the names).
  swap_->recover();
  VISPath staged;
  error = VISError();
  const bool copied = addApplication(&staged, &error);
  if (!copied) {
    status = 3;
    log(kErrorStars, 2);
    log("ERROR installing application: " + error.description, 2);
    logQuarantineAdvice();
    log(kErrorStars, 2);
  } else if (!removeExistingApplication(staged, &error)) {
    log("ERROR removing existing application: " + error.description, 3);
    status = 2;
  }
  if (copied && status == 0 && !postInstall()) status = 4;
  if (status != 0) {
    log("ERROR: Software installation failed.", 0);
    notify(problemLocalizedPhrase_, VISNotificationTypeError);
    if (status != 4) restartInstalledAgent(error.description);
  }
  finish(status);
}

void VISUpdater::finish(int status) {
  log("Exiting.", 0);
  log(kShortStars, 0);
  system_->exitWithStatus(status);
}

bool VISUpdater::prepareDestinationFolder(VISError* error) {
  log("Checking destination folder exists:", 1);
  log(applicationsFolder_.string(), 2);
  if (fileIO_->directoryExistsAtPath(applicationsFolder_)) return true;
  if (!fileIO_->createDirectoryAtPath(applicationsFolder_, error)) return false;
  log("The user's Applications folder has been created.  Continuing...", 1);
  return true;
}

bool VISUpdater::addApplication(VISPath* stagedCopy, VISError* error) {
  notify(installingLocalizedPhrase_, VISNotificationTypeInformation);
  log("About to copy the new application", 1);
  // The program runs as <folder>/Installer.app/Contents/MacOS/Installer.
  VISPath program = commandLineArguments_.empty() ? VISPath() : VISPath(commandLineArguments_[0]);
  std::error_code ignored;
  VISPath folder = std::filesystem::absolute(program, ignored).lexically_normal();
  for (int component = 0; component < 4; ++component) folder = folder.parent_path();
  log("The installer application is running from the folder:-", 2);
  log(folder.string(), 3);
  const VISPath newApplication = folder / applicationNameWithExtension_;
  log("Checking the installable application is available in the same folder...", 2);
  log(newApplication.string(), 3);
  if (!fileIO_->directoryExistsAtPath(newApplication)) {
    return VISErrors::fail(
        error, VISErrorBadRequest,
        "The application to be installed is not available in the current working folder.");
  }
  log("Copying application to the user's ~/Applications folder...", 2);
  log(applicationDestinationPath_.string(), 3);
  // Beside the installed agent, so that the swap is a rename within one folder.
  stagingId_ = system_->UUID();
  const VISPath staging = swap_->stagingPath(stagingId_);
  if (!copier_.copy(newApplication, staging, error)) return false;
  log("Copy completed succesfully.", 2);
  *stagedCopy = staging;
  return true;
}

bool VISUpdater::removeExistingApplication(const VISPath& stagedCopy, VISError* error) {
  const VISPath destination = applicationDestinationPath_;
  std::error_code ignored;
  if (std::filesystem::exists(std::filesystem::symlink_status(destination, ignored))) {
    log("A version of the application already exists and will be removed....", 2);
    log("Removing: " + destination.string(), 3);
  }
  return swap_->install(stagedCopy, stagingId_, error);
}

std::string VISUpdater::restartURI(const std::string& launchURI) {
  std::string uri = launchURI;
  std::string fragment;
  size_t hash = uri.find('#');
  if (hash != std::string::npos) {
    fragment = uri.substr(hash);
    uri.resize(hash);
  }
  size_t question = uri.find('?');
  if (question == std::string::npos) return uri + "?" + kSkipUpdateCheck + fragment;
  return uri + "&" + kSkipUpdateCheck + fragment;
}

std::string VISUpdater::restartArgument() const {
  return commandLineArguments_.size() == 6 && launchUri_ ? restartURI(*launchUri_)
                                                         : std::string(kInstallCompletedURI);
}

bool VISUpdater::postInstall() {
  return restartOrviaDesktopAgent(restartArgument());
}

void VISUpdater::restartInstalledAgent(const std::string& reason) {
  // The agent does not offer the same version again for a while, and can say why.
  if (std::optional<VISPath> record = VISUpdateAttempt::file(application_)) {
    VISError ignored;
    if (!VISUpdateAttempt::addReason(*record, reason.empty() ? "unknown" : reason, &ignored)) {
      log("The reason could not be added to the update record " + record->string() + ": " +
              ignored.description,
          1);
    }
  }
  log("Starting the installed Orvia Desktop Agent again, so that the user keeps an agent...", 1);
  const VISPath program =
      applicationDestinationPath_ / "Contents" / "MacOS" / application_->applicationName();
  log(program.string(), 2);
  std::error_code missing;
  if (!std::filesystem::is_regular_file(program, missing)) {
    log("There is no installed agent to start.", 2);
    return;
  }
  VISError error;
  if (!system_->executeCommand(program.string(), {restartArgument()}, &error)) {
    log("The installed agent could not be started: " + error.description, 2);
    return;
  }
  log("The installed agent has been started again.", 2);
}

bool VISUpdater::restartOrviaDesktopAgent(const std::string& argument) {
  log("Restarting the Orvia Desktop Agent...", 1);
  const VISPath program =
      applicationDestinationPath_ / "Contents" / "MacOS" / application_->applicationName();
  log("Starting the executable...", 2);
  log(program.string(), 3);
  VISError error;
  if (!system_->executeCommand(program.string(), {argument}, &error)) {
    log("The application has been updated but it could not be executed", 2);
    log("ERROR: " + error.description, 2);
    return false;
  }
  log("The software update has completed.", 0);
  return true;
}

void VISUpdater::logQuarantineAdvice() {
  log("This issue is possibly caused by the ODA disk image file (.DMG) being marked as "
      "quarantined after it was Downloaded...",
      2);
  log("If this is the case you can fix the fault by removing the 'Quarantine' flag from the .DMG "
      "file using the following steps:",
      2);
  log("1. Unmount/Eject the ODA Disk image from the Finder", 3);
  log("2. Launch a terminal and enter the following command:", 3);
  log("sudo xattr -d -r -s com.apple.quarantine ~/Downloads/Orvia\\ Desktop\\ Agent\\ x.y.z.dmg",
      4);
  log("Note: replace the x.y.z in the command above with the actual version number of the "
      "downloaded ODA image file (i.e. 1.2.5)",
      4);
  log("You will need to enter an admin password to complete the command", 4);
  log("4. Double-Click the ODA .DMG with the Finder to remount the disk image", 3);
  log("5. Double-Click the ODA Installer application", 3);
  log("6. The installation should complete successfully", 3);
}
