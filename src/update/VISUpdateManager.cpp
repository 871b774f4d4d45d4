/*
 * Decides at login whether the agent has to be replaced by the version the server offers, and if
 * so carries this out up to starting the Installer and quitting. update rules out the cases where
 * no update may start, updateIfRequired compares versions and claims the updating_ flag, and
 * performUpdate runs the steps: maintenance mode, download, unpacking, signature check, record,
 * launch. Later steps work on the download folder that earlier ones filled, so their order
 * matters. checkMajorVersionCompatibility stands apart and only reports a mismatch. Failures are
 * logged where they happen and told to the user once, through failUpdate.
 */
#include "update/VISUpdateManager.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISErrors.h"
#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISLogger.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalization.h"
#include "foundation/VISSecretMasking.h"
#include "foundation/VISStringHelpers.h"
#include "foundation/VISSystemWrappers.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISConfigurationManagers.h"
#include "server/VISOrviaCommunications.h"
#include "server/VISOrviaCompatibleVersion.h"
#include "server/VISOrviaConfigurations.h"
#include "server/VISResourceManager.h"
#include "server/VISWebServiceIdentifier.h"
#include "update/VISBundleCopy.h"
#include "update/VISUpdateAttempt.h"

namespace fs = std::filesystem;

namespace {

// Used for log lines only. Programs get their arguments as a vector, so blanks inside an argument,
// as in the disk image's name, need no quoting here.
std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : " ") + part;
  return text;
}

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, separator)) parts.push_back(part);
  // getline reports no empty part after a final separator. Adding it makes "9.1.2." four parts, so
  // that isWellFormedVersion refuses it instead of reading it as "9.1.2".
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  // Keeps the result from ever being empty, which majorVersionOf relies on when it calls front().
  if (text.empty()) parts.emplace_back();
  return parts;
}

std::shared_ptr<VISOrviaCompatibleVersion> installerOf(
    const std::shared_ptr<VISOrviaConfigurations>& configuration) {
  return configuration ? configuration->installerForMac() : nullptr;
}

}  // namespace

// The resource manager is built from the members because the context's pointers have been moved
// out by then. Members are initialized in the order of their declaration, so fileIO_, log_ and
// system_ must be declared before resourceManager_.
VISUpdateManager::VISUpdateManager(VISUpdateContext context)
    : orviaServer_(std::move(context.orviaServer)),
      application_(std::move(context.application)),
      configurationManager_(std::move(context.configurationManager)),
      fileIO_(std::move(context.fileIO)),
      log_(std::move(context.log)),
      notifier_(std::move(context.notifier)),
      system_(std::move(context.system)),
      communications_(std::move(context.communications)),
      resourceManager_(std::make_shared<VISResourceManager>(fileIO_, log_,
                                                            VISLogger::kMainIdentifier, system_)) {}

std::string VISUpdateManager::applicationAppName() const {
  return application_->applicationName() + ".app";
}

VISPath VISUpdateManager::expectedApplicationPath() const {
  return system_->homeDirectoryURL() / "Applications" / applicationAppName();
}

// For version "9.1.2" the result ends in "<application name> 9.1.2.dmg". The version goes in
// unchanged, so it must have passed isWellFormedVersion, as updateIfRequired makes sure.
std::string VISUpdateManager::diskImageResource(const std::string& version) const {
  return application_->odaInstallersRelativePath() + "/" + application_->applicationName() + " " +
         version + ".dmg";
}

// Three parts, as the installers are named; the version goes into the path of the package asked
// from the server, so a part is letters, digits, '-', '_' or '+' and never empty ("a/../b" is no
// version).
bool VISUpdateManager::isWellFormedVersion(const std::string& version) {
  const std::vector<std::string> parts = split(version, '.');
  if (parts.size() != 3) return false;
  return std::all_of(parts.begin(), parts.end(), [](const std::string& part) {
    // The character is taken as unsigned because isalnum is undefined for negative values, which
    // bytes of UTF-8 text can have where char is signed.
    return !part.empty() && std::all_of(part.begin(), part.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '-' || c == '_' || c == '+';
    });
  });
}

// stol reads the leading digits, so "12b.0.1" gives 12. A first part without a leading number, or
// one too large for a long, gives 0, which then counts as an ordinary version in the comparison.
long VISUpdateManager::majorVersionOf(const std::string& version) {
  std::string first = split(version, '.').front();
  try {
    return std::stol(first);
  } catch (const std::exception&) {
    return 0;
  }
}

std::optional<VISPath> VISUpdateManager::mountPointInOutput(const std::string& output) {
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // The prefix is 8 characters long with its tab, so a longer line is one that names a path:
    // "mounted\t/a/package-x" gives "/a/package-x". The first such line wins, and other output of
    // the tool is passed over.
    if (line.rfind("mounted\t", 0) == 0 && line.size() > 8) return VISPath(line.substr(8));
  }
  return std::nullopt;
}

void VISUpdateManager::log(const std::string& message, long indentation) const {
  if (log_) log_->writeLogEntry(message, indentation);
}

std::shared_ptr<VISOrviaCommunications> VISUpdateManager::connectionFor(
    const std::shared_ptr<VISWebServiceIdentifier>& identifier) const {
  // The factory of the context takes precedence, which lets a caller put in its own client.
  // Without one, every call makes a new client, so callers that need the same one for several
  // steps have to pass it on.
  if (communications_) return communications_(identifier, orviaServer_);
  return std::make_shared<VISAutomationManagerCommunication>(identifier, orviaServer_);
}

void VISUpdateManager::notify(const std::shared_ptr<VISOrviaLocalization>& localization,
                              const std::string& text, long type) {
  // The localization is used without a null check. Both public entry points, update and
  // checkMajorVersionCompatibility, replace a null one before anything gets here.
  if (notifier_) notifier_->show(text, localization->appNameAndVersionLocalized(), type);
}

// Tool and key both come from the bundle of the running agent, not from the downloaded package, so
// a package has no say in how it is checked.
std::string VISUpdateManager::packageTool() const {
  return (application_->appPath() / kPackageTool).string();
}

std::string VISUpdateManager::updateKey() const {
  return (application_->appPath() / kUpdateKey).string();
}

// Returns false only for a real mismatch, with `error` set and the user notified. If the server's
// settings cannot be had, the result is true, the same as for a server that names no version.
bool VISUpdateManager::checkMajorVersionCompatibility(
    std::shared_ptr<VISWebServiceIdentifier> identifier,
    std::shared_ptr<VISOrviaLocalization> localization, VISError* error) {
  if (!localization) localization = std::make_shared<VISOrviaLocalization>(nullptr, application_);
  std::shared_ptr<VISOrviaConfigurations> configuration;
  // The call's own result is dropped; what counts is whether a configuration with an installer for
  // this platform came back.
  if (configurationManager_) {
    (void)configurationManager_->getConfiguration(connectionFor(identifier), &configuration,
                                                  nullptr);
  }
  auto installer = installerOf(configuration);
  // A server that offers no installer for this platform asks for no particular version.
  if (!installer || !installer->majorVersion()) {
    log("The Orvia system names no required major version for this platform.", 1);
    return true;
  }
  const long required = static_cast<long>(installer->majorVersion()->int64Value());
  // Only the first parts are compared: with 9 required, "9.4.1" passes and "10.0.0" does not. A
  // newer agent is as incompatible as an older one.
  const long current = majorVersionOf(application_->appVersion());
  if (required == current) {
    log("The application major version is compatible with this Orvia system.", 1);
    return true;
  }
  std::string message =
      "The application is not compatible with the Orvia system. Required version: " +
      std::to_string(required) + ", current version: " + std::to_string(current);
  VISErrors::setError(error, kIncompatibleVersionErrorCode, message);
  log(message, 1);
  log("Notifying Orvia of special state: -4 (Incompatible Major Version)", 1);
  VISError notifyError;
  auto connection = connectionFor(identifier);
  // Telling the server is an extra: when it fails, that is logged, and the user's warning and the
  // result stay the same.
  if (!connection || !connection->notifyOrviaDesktopAgentPortFailure(kIncompatibleMajorVersionState,
                                                                     &notifyError)) {
    log("Unable to notify Orvia about the incompatibility: " + notifyError.description, 1);
  }
  notify(localization,
         localization->updateIncompatibleVersion(std::to_string(required), std::to_string(current)),
         VISNotificationTypeWarning);
  return false;
}

// True means that an update has been started or that this login was dropped because of one under
// way. False covers all the rest alike: not updatable, skipped, up to date, held back or failed.
bool VISUpdateManager::update(std::shared_ptr<VISWebServiceIdentifier> identifier,
                              std::shared_ptr<VISOrviaLocalization> localization) {
  if (!localization) localization = std::make_shared<VISOrviaLocalization>(nullptr, application_);
  log("SOFTWARE UPDATER", 0);
  std::error_code ignored;
  const VISPath expected = expectedApplicationPath();
  // Both paths are resolved first, so that a symbolic link or a ".." on the way to the same folder
  // does not count as another place.
  if (fs::weakly_canonical(application_->appPath(), ignored) !=
      fs::weakly_canonical(expected, ignored)) {
    log("The application is not updatable - it is not running from the ~/Applications folder: " +
            expected.string(),
        1);
    return false;
  }
  if (identifier && identifier->skipUpdateCheck()) {
    log("The application will not perform an update check - the 'Skip update' option is set.", 1);
    return false;
  }
  // An early way out that saves asking the server. It does not claim the flag; two logins that
  // both pass here are told apart by the exchange in updateIfRequired.
  if (updating_) return dropLoginDuringUpdate();
  return updateIfRequired(connectionFor(identifier), identifier, localization);
}

// The record of an update that this agent is the result of has done its work.
void VISUpdateManager::forgetInstalledAttempt(const std::string& currentVersion) {
  const std::optional<VISPath> record = VISUpdateAttempt::file(application_);
  if (!record) return;
  const std::optional<VISUpdateAttempt> attempt = VISUpdateAttempt::read(*record);
  // A record for another version stays, since it may still have to hold that version back. Only
  // the one that names the running version is removed.
  if (attempt && attempt->version == currentVersion) VISUpdateAttempt::remove(*record);
}

bool VISUpdateManager::heldBackByLastAttempt(const std::string& serverVersion) {
  const std::optional<VISPath> record = VISUpdateAttempt::file(application_);
  if (!record) return false;
  const std::optional<VISUpdateAttempt> attempt = VISUpdateAttempt::read(*record);
  // No record, an unreadable one, another version or an expired day all let the update go ahead.
  if (!attempt || !attempt->holdsBack(serverVersion, std::chrono::system_clock::now())) {
    return false;
  }
  // An Installer that stopped without adding its reason leaves that field empty, and the log then
  // points to UpdaterLog.txt instead.
  log("The update to " + serverVersion + " is not tried again before " +
          VISUpdateAttempt::printed(attempt->retryTime()) + ": the Installer started at " +
          VISUpdateAttempt::printed(attempt->time) + " did not install it (" +
          (attempt->reason.empty() ? std::string("see UpdaterLog.txt") : attempt->reason) + ")",
      1);
  return true;
}

// A login that comes while an update is under way (or once the agent is quitting for one) would
// start a second update beside the first and tell the user it failed; the restarted agent serves
// the login of the update.
bool VISUpdateManager::dropLoginDuringUpdate() {
  // Returning true makes update answer as it does for a started update, so this login is not
  // reported as a failed one.
  log("A login arrived while an update is under way: the login is dropped.", 1);
  return true;
}

bool VISUpdateManager::updateIfRequired(const std::shared_ptr<VISOrviaCommunications>& connection,
                                        const std::shared_ptr<VISWebServiceIdentifier>& identifier,
                                        const std::shared_ptr<VISOrviaLocalization>& localization) {
  log("Checking if an update is required", 1);
  std::shared_ptr<VISOrviaConfigurations> configuration;
  if (configurationManager_) {
    (void)configurationManager_->getConfiguration(connection, &configuration, nullptr);
  }
  auto installer = installerOf(configuration);
  std::optional<std::string> serverVersion =
      installer ? installer->installerVersion() : std::nullopt;
  // The null test has to come first, as the second one dereferences the version. A missing
  // configuration or installer ends here too and is logged as "(null)".
  if (!serverVersion || !isWellFormedVersion(*serverVersion)) {
    log("The installer version is not well-formed: " + serverVersion.value_or("(null)") +
            ". Must be in the form x.x.x where x is a non-negative integer.",
        1);
    return false;
  }
  const std::string current = application_->appVersion();
  // Has to run before the comparison below, which returns when the versions match, and that is
  // just the case in which the record is to be removed.
  forgetInstalledAttempt(current);
  // Versions are compared for equality, not for order: an agent 9.1.2 with a server that offers
  // 9.1.1 goes back to 9.1.1.
  if (*serverVersion == current) {
    log("An update is not required (v" + current + " is up-to-date)", 1);
    return false;
  }
  log("An update is required (current version: " + current +
          " != installer version: " + *serverVersion + ")",
      1);
  if (heldBackByLastAttempt(*serverVersion)) return false;
  // exchange sets the flag and returns its old value in one step, so of two logins arriving
  // together just one sees false and goes on. It comes after the hold-back test, which returns
  // without having to clear the flag.
  if (updating_.exchange(true)) return dropLoginDuringUpdate();
  if (!performUpdate(connection, identifier, current, *serverVersion, localization)) {
    log("The update has been aborted", 1);
    // Cleared only after a failure, so that a later login can try again. After success it stays
    // set, and logins that arrive before the agent has quit are dropped.
    updating_ = false;
    return false;
  }
  return true;
}

// Always returns false, so that a failed step can tell the user and leave performUpdate in one
// statement.
bool VISUpdateManager::failUpdate(const std::shared_ptr<VISOrviaLocalization>& localization,
                                  const std::string& problem) {
  notify(localization, localization->updateFailedMessage(problem), VISNotificationTypeError);
  return false;
}

bool VISUpdateManager::performUpdate(const std::shared_ptr<VISOrviaCommunications>& connection,
                                     const std::shared_ptr<VISWebServiceIdentifier>& identifier,
                                     const std::string& currentVersion,
                                     const std::string& serverVersion,
                                     const std::shared_ptr<VISOrviaLocalization>& localization) {
  log("Notifying Orvia of special state: -3 (Maintenance Mode)", 1);
  VISError error;
  // Maintenance mode comes before anything is downloaded; if the server cannot be told, the update
  // ends with nothing written to disk.
  if (!connection ||
      !connection->notifyOrviaDesktopAgentPortFailure(kMaintenanceModeState, &error)) {
    log("Orvia could not enter maintenance mode: " + error.description, 1);
    return failUpdate(localization, localization->updateCommunicationProblem());
  }
  VISPath directory;
  if (!createTemporaryDownloadDirectory(&directory)) {
    return failUpdate(localization, localization->updateWriteProblem());
  }
  VISPath diskImage;
  if (!downloadDiskImageFromOrvia(connection, serverVersion, localization, directory, &diskImage)) {
    return failUpdate(localization, localization->updateDownloadProblem());
  }
  bool refused = false;
  if (!extractDiskImageContents(diskImage, directory, &refused)) {
    // `refused` becomes true only when the package tool exits with its refusal status. A failed
    // launch, copy or unmount leaves it false and is shown as a write problem.
    return failUpdate(localization, refused ? localization->updateDigitalSignatureProblem()
                                            : localization->updateWriteProblem());
  }
  // The tool has checked the package while mounting, but what runs later are the copies in the
  // download folder, so these are verified once more after copying.
  if (!checkDigitalSignatures(directory)) {
    return failUpdate(localization, localization->updateDigitalSignatureProblem());
  }
  // Remembered before the Installer runs: if it cannot install, this agent comes back and must
  // not hand the same version to it again at once.
  const std::optional<VISPath> record = VISUpdateAttempt::file(application_);
  VISError recordError;
  // A record that cannot be written does not stop the update. It only means that this attempt will
  // not hold back the next one.
  if (record && !VISUpdateAttempt::write(*record, serverVersion, std::chrono::system_clock::now(),
                                         &recordError)) {
    log("The update record could not be written: " + recordError.description, 1);
  }
  if (!launchUpdater(directory, identifier, currentVersion, serverVersion, localization)) {
    // The Installer never ran, so the record must go; otherwise the version would be held back for
    // a day although nothing was tried.
    if (record) VISUpdateAttempt::remove(*record);
    return failUpdate(localization, localization->updateUpdaterStartProblem());
  }
  log("Orvia Desktop Agent will now quit to allow the update to proceed.", 1);
  // Quitting comes last and only once the Installer has been started; before that, a failure
  // leaves the agent running.
  system_->quit();
  return true;
}

bool VISUpdateManager::createTemporaryDownloadDirectory(VISPath* directory) {
  std::optional<VISPath> downloads = application_->downloadsPath();
  if (!downloads) {
    log("The temporary folder could not be created: the application has no downloads folder", 1);
    return false;
  }
  // A new UUID gives each update a folder of its own, so leftovers of an earlier attempt cannot
  // mix with the files checked and started here.
  VISPath folder = *downloads / system_->UUID();
  log("Creating a temporary download folder at " + folder.string(), 1);
  VISError error;
  if (!fileIO_->createDirectoryAtPath(folder, &error)) {
    log("The temporary folder could not be created: " + error.description, 1);
    return false;
  }
  *directory = folder;
  return true;
}

bool VISUpdateManager::downloadDiskImageFromOrvia(
    const std::shared_ptr<VISOrviaCommunications>& connection, const std::string& version,
    const std::shared_ptr<VISOrviaLocalization>& localization, const VISPath& directory,
    VISPath* target) {
  log("Downloading files required for the update...", 1);
  notify(localization, localization->updateInstalling(), VISNotificationTypeInformation);
  // The resource name has blanks; the request path carries them percent-encoded.
  const std::string resource = VISStringHelpers::URLEncode(diskImageResource(version));
  if (!resourceManager_->downloadResource(resource, connection, directory, target)) {
    log("The disk image could not be retrieved from the server.", 1);
    return false;
  }
  return true;
}

bool VISUpdateManager::extractDiskImageContents(const VISPath& diskImage, const VISPath& directory,
                                                bool* refused) {
  VISPath mountPoint;
  if (!mountDiskImage(diskImage, directory, &mountPoint, refused)) return false;
  log("Copying files to the temporary folder...", 1);
  // A failed first copy skips the second, but the unmount below runs either way, so the mount
  // point is not left behind because of a copy error. A failed unmount counts as a failure too,
  // even with both copies made.
  bool copied = copyFile(applicationAppName(), mountPoint, directory) &&
                copyFile(kUpdaterAppName, mountPoint, directory);
  bool unmounted = unmountDiskImage(mountPoint);
  return copied && unmounted;
}

bool VISUpdateManager::mountDiskImage(const VISPath& diskImage, const VISPath& directory,
                                      VISPath* mountPoint, bool* refused) {
  const std::string program = packageTool();
  // The tool checks the package against the update key before it unpacks anything.
  const std::vector<std::string> arguments = {
      "attach", "--key", updateKey(), "-mountrandom", directory.string(), diskImage.string()};
  log("Mounting .dmg: " + program + " " + joined(arguments), 1);
  std::string output;
  int32_t status = 0;
  if (!executeCommand(program, arguments, "mount .dmg", &output, &status)) {
    // Set only when the command failed: the refusal status gives true, any other status false.
    if (refused) *refused = status == kPackageRefusedStatus;
    return false;
  }
  // Exit status 0 is not enough: without a "mounted" line there is no path to copy from or to
  // unmount. `refused` is not touched here, so the user is told of a write problem.
  std::optional<VISPath> found = mountPointInOutput(output);
  if (!found) {
    log("Unexpected output from " + VISPath(program).filename().string() +
            ", could not get volume name:\r" + output + "\r",
        1);
    return false;
  }
  log("Mounted .dmg successfully at " + found->string(), 1);
  *mountPoint = *found;
  return true;
}

bool VISUpdateManager::copyFile(const std::string& name, const VISPath& mountPoint,
                                const VISPath& directory) {
  const VISPath source = mountPoint / name;
  log("Copying " + name + "...", 2);
  VISError error;
  // The system's own reason on failure: a full disk reads "No space left on device".
  if (!VISBundleCopy().copy(source, directory / name, &error)) {
    log("Unable to copy from " + source.string() + " to " + directory.string() + ": " +
            error.description,
        2);
    return false;
  }
  log("Copied " + name + " successfully", 2);
  return true;
}

bool VISUpdateManager::unmountDiskImage(const VISPath& mountPoint) {
  const std::string program = packageTool();
  const std::vector<std::string> arguments = {"detach", mountPoint.string()};
  log("Unmounting .dmg: " + program + " " + joined(arguments), 1);
  std::string output;
  if (!executeCommand(program, arguments, "unmount .dmg", &output)) return false;
  log("Unmounted .dmg successfully from " + mountPoint.string(), 1);
  return true;
}

bool VISUpdateManager::checkDigitalSignatures(const VISPath& directory) {
  const std::string program = packageTool();
  const std::string key = updateKey();
  std::string output;
  const VISPath agent = directory / applicationAppName();
  log("Checking digital signature for " + agent.string(), 1);
  // Stops at the first bundle that fails. The agent and the updater both have to pass, because the
  // updater is started from this folder and the agent is what it is there to install.
  if (!executeCommand(program, {"verify", "--key", key, agent.string()},
                      "check digital signature for application", &output)) {
    return false;
  }
  log("The main application's digital signature is good", 1);
  const VISPath updater = directory / kUpdaterAppName;
  log("Checking digital signature for " + updater.string(), 1);
  if (!executeCommand(program, {"verify", "--key", key, updater.string()},
                      "check digital signature for updater", &output)) {
    return false;
  }
  log("The updater's digital signature is good", 1);
  return true;
}

bool VISUpdateManager::launchUpdater(const VISPath& directory,
                                     const std::shared_ptr<VISWebServiceIdentifier>& identifier,
                                     const std::string& currentVersion,
                                     const std::string& serverVersion,
                                     const std::shared_ptr<VISOrviaLocalization>& localization) {
  const std::string program =
      (directory / kUpdaterAppName / "Contents" / "MacOS" / "Installer").string();
  const std::string restartURI = identifier ? identifier->originalVarnOrviaRestartURL() : "";
  // The Installer gets these by position: restart URI, title, removing text, installing text,
  // failure text. Without an identifier the URI is an empty string, which still takes its place
  // and keeps the others from moving up.
  std::vector<std::string> arguments = {
      restartURI, localization->mainTitle(), localization->updateRemovingVersion(currentVersion),
      localization->updateInstallingVersion(serverVersion),
      localization->updateFailedMessage(localization->updateUpdaterProblem())};
  // The restart URI carries the session id: the log shows it masked.
  std::vector<std::string> logged = arguments;
  // Only the copy for the log is masked; the Installer needs the real URI in `arguments`.
  logged[0] = VISSecretMasking::maskSessionIdInURI(restartURI);
  log("Starting updater: " + program + " " + joined(logged), 1);
  VISError error;
  // Success is taken to mean that the Installer was started, not that it installed anything. That
  // outcome shows at a later login, through the running version and the attempt record.
  if (!system_->executeCommand(program, arguments, &error)) {
    log("Failed to start updater. " + error.description, 1);
    return false;
  }
  log("Updater has started successfully", 1);
  return true;
}

bool VISUpdateManager::executeCommand(const std::string& program,
                                      const std::vector<std::string>& arguments,
                                      const std::string& description, std::string* standardOutput,
                                      int32_t* exitStatus) {
  std::string output;
  std::string errorText;
  int32_t status = system_->executeCommandAndWait(program, arguments, &output, &errorText);
  // Handed out before the status is judged, so that mountDiskImage can tell a refusal from other
  // failures. The standard output, in contrast, is handed out only on status 0.
  if (exitStatus) *exitStatus = status;
  if (status == 0) {
    if (standardOutput) *standardOutput = output;
    return true;
  }
  // Here the program never ran, so there is no exit code worth logging, only the launch error.
  // Otherwise both of its streams go into the log, since either may hold the reason.
  if (status == VISSystemWrappers::kCannotLaunchStatus) {
    log("Failed to " + description + ", could not launch process: " + errorText, 1);
  } else {
    log("Failed to " + description + ", exit code: " + std::to_string(status) + ":\r" +
            VISStringHelpers::stringByAppendingString(errorText, output, "\r") + "\r",
        1);
  }
  return false;
}
