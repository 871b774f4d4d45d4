#include "security/VISMozillaCertificateInstaller.h"

#include <filesystem>

#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISLocalizationManagers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalization.h"
#include "foundation/VISStringHelpers.h"
#include "foundation/VISSystemWrappers.h"
#include "security/VISSecuritySystemWrappers.h"
#include "server/VISWebServiceIdentifier.h"

VISMozillaCertificateInstaller::VISMozillaCertificateInstaller(
    std::shared_ptr<VISSystemWrappers> system,
    std::shared_ptr<VISSecuritySystemWrappers> securitySystem,
    std::shared_ptr<VISFileIOWrappers> fileIO, std::shared_ptr<VISLogging> log,
    std::shared_ptr<VISNotificationManagers> notifier,
    std::shared_ptr<VISLocalizationManagers> localizer,
    std::shared_ptr<VISWebServiceIdentifier> identifier, std::string pathToCertutil)
    : system_(std::move(system)),
      securitySystem_(std::move(securitySystem)),
      fileIO_(std::move(fileIO)),
      log_(std::move(log)),
      notifier_(std::move(notifier)),
      localizer_(std::move(localizer)),
      identifier_(std::move(identifier)),
      pathToCertutil_(std::move(pathToCertutil)) {
  VISPath home = system_ ? system_->homeDirectoryURL() : VISPath("/");
  profilesPaths_ = {home / ".mozilla/firefox/", home / "snap/firefox/common/.mozilla/firefox/"};
}

void VISMozillaCertificateInstaller::log(const std::string& message, long indentation,
                                         bool ownIdentifier) {
  if (!log_) return;
  if (ownIdentifier) {
    log_->writeLogEntry(message, indentation, kLogIdentifier);
  } else {
    log_->writeLogEntry(message, indentation);
  }
}

int32_t VISMozillaCertificateInstaller::certutil(const std::vector<std::string>& arguments,
                                                 std::string* output, std::string* errorText) {
  int32_t status = system_->executeCommandAndWait(pathToCertutil_, arguments, output, errorText);
  if (errorText) *errorText = VISStringHelpers::trim(*errorText);
  return status;
}

std::string VISMozillaCertificateInstaller::databaseArgument(const std::string& profileDirectory) {
  std::error_code ignored;
  if (std::filesystem::is_regular_file(VISPath(profileDirectory) / "cert9.db", ignored)) {
    return "sql:" + profileDirectory;
  }
  // A plain folder means sql: to current NSS tools, which would put a new cert9.db beside the
  // legacy database, and Firefox would then never migrate the profile's own certificates.
  return "dbm:" + profileDirectory;
}

bool VISMozillaCertificateInstaller::isFirefox() const {
  return identifier_ && VISStringHelpers::toLower(identifier_->browserName()) == "firefox";
}

bool VISMozillaCertificateInstaller::install(const VISPath& certificateFile) {
  log("MOZILLA FIREFOX PROFILES...", 1, true);
  VISCertificateRef certificate =
      securitySystem_ ? securitySystem_->loadCertificate(certificateFile) : nullptr;
  if (!certificate) {
    log("Cannot obtain certificate reference", 2, true);
    return false;
  }
  std::vector<std::string> profiles;
  bool anyFolder = false;
  for (const VISPath& folder : profilesPaths_) {
    if (!fileIO_->directoryExistsAtPath(folder)) continue;
    anyFolder = true;
    for (const std::string& profile : fileIO_->getProfileDirectoriesForMozillaInstalledAt(folder)) {
      profiles.push_back(profile);
    }
  }
  if (!anyFolder) {
    log("Not installing certificate for Mozilla Firefox, the path does not exist: " +
            profilesPaths_.front().string() + " - presume Firefox is not installed",
        1, true);
    return true;
  }
  std::string commonName = securitySystem_->getCertificateCommonName(certificate);
  std::string nickname =
      "ODA_" + securitySystem_->getCertificateThumbprint(certificate, false).value_or("");
  std::string delimited = securitySystem_->getCertificateThumbprint(certificate, true).value_or("");
  for (const std::string& profile : profiles) {
    if (isMozillaCertificateAlreadyInstalledForProfileDirectory(profile, nickname)) continue;
    if (isMozillaCertificateAlreadyInstalledForProfileDirectory(profile, commonName, delimited)) {
      continue;
    }
    log("The root authority certificate is not yet installed", 1, true);
    log("Installing root authority certificate", 1, true);
    installRootCertificateToProfileDirectory(profile, nickname, certificateFile.string());
  }
  return true;
}

bool VISMozillaCertificateInstaller::isMozillaCertificateAlreadyInstalledForProfileDirectory(
    const std::string& profileDirectory, const std::string& certificateIdentifier) {
  std::string output, errorText;
  int32_t status = certutil({"-L", "-d", databaseArgument(profileDirectory)}, &output, &errorText);
  if (status == 0) {
    if (output.find(certificateIdentifier) == std::string::npos) return false;
    log("The root authority certificate was already installed by a previous Orvia Desktop Agent "
        "session (matched certificate identifier) - ",
        3, false);
    log("Installation will be skipped", 3, false);
    return true;
  }
  if (status == VISSystemWrappers::kCannotLaunchStatus) {
    log("Failed to launch certutil with error: " + errorText, 4, false);
  } else {
    log("Unable to check the root certificate with errorCode: " + std::to_string(status) +
            ":  and error description: " + errorText,
        3, false);
  }
  return false;
}

bool VISMozillaCertificateInstaller::isMozillaCertificateAlreadyInstalledForProfileDirectory(
    const std::string& profileDirectory, const std::string& commonName,
    const std::string& thumbprint) {
  std::string output, errorText;
  int32_t status = certutil({"-L", "-n", commonName, "-d", databaseArgument(profileDirectory)},
                            &output, &errorText);
  if (status == 0) {
    // certutil writes the fingerprint's pairs with colons between them.
    std::string colons = VISStringHelpers::replaceAll(thumbprint, " ", ":");
    if (thumbprint.empty() || (output.find(thumbprint) == std::string::npos &&
                               output.find(colons) == std::string::npos)) {
      return false;
    }
    log("The root authority certificate was already installed manually by the user (matched "
        "thumbprint) - ",
        3, false);
    log("Installation will be skipped", 3, false);
    return true;
  }
  if (status == VISSystemWrappers::kCannotLaunchStatus) {
    log("Failed to launch certutil with error: " + errorText, 4, false);
  }
  return false;
}

void VISMozillaCertificateInstaller::installRootCertificateToProfileDirectory(
    const std::string& profileDirectory, const std::string& certificateIdentifier,
    const std::string& certificateFileName) {
  std::string output, errorText;
  int32_t status = certutil({"-A", "-n", certificateIdentifier, "-t", kTrust, "-d",
                             databaseArgument(profileDirectory), "-i", certificateFileName},
                            &output, &errorText);
  if (status == 0) {
    log("Successful.", 2, true);
    if (isFirefox()) {
      log("Show balloon message informing user to restart Firefox and try logging in again.", 2,
          true);
      notify(true);
    }
    return;
  }
  log("Error installing certificate, process exited with errorCode: " + std::to_string(status) +
          ": and error description: " + errorText,
      3, false);
  log("Please install the certificate manually into Firefox from: " + certificateFileName, 3,
      false);
  notify(false);
}

void VISMozillaCertificateInstaller::notify(bool installed) {
  if (!notifier_ || !localizer_) return;
  auto localization = localizer_->getLocalization(identifier_);
  if (!localization) return;
  notifier_->show(installed ? localization->cryptographyFirefoxInstalled()
                            : localization->cryptographyFirefoxFailed(),
                  localization->appNameAndVersionLocalized(),
                  installed ? VISNotificationTypeInformation : VISNotificationTypeError);
}
