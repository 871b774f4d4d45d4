#include "security/VISMozillaCertificateInstaller.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISLocalizationManagers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalization.h"
#include "foundation/VISStringHelpers.h"
#include "foundation/VISSystemWrappers.h"
#include "security/VISFirefoxProfilesIni.h"
#include "security/VISNSSCertificateDatabase.h"
#include "security/VISNSSTools.h"
#include "security/VISSecuritySystemWrappers.h"
#include "server/VISWebServiceIdentifier.h"

VISMozillaCertificateInstaller::VISMozillaCertificateInstaller(const VISSecurityContext& context,
                                                               std::string pathToCertutil)
    : system_(context.system),
      securitySystem_(context.securitySystem),
      fileIO_(context.fileIO),
      log_(context.log),
      notifier_(context.notifier),
      localizer_(context.localizer),
      identifier_(context.identifier),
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
  lastStatus_ = status;
  if (errorText) lastError_ = *errorText;
  return status;
}

bool VISMozillaCertificateInstaller::lastCallWasStopped(const std::string& profileDirectory) {
  if (lastStatus_ != VISSystemWrappers::kStoppedStatus) return false;
  log("The Firefox profile " + profileDirectory + " is skipped: " + lastError_, 2, true);
  return true;
}

std::vector<std::string> VISMozillaCertificateInstaller::profilesBelow(const VISPath& folder) {
  std::vector<std::string> profiles = fileIO_->getProfileDirectoriesForMozillaInstalledAt(folder);
  VISData text;
  VISError error;
  const VISPath ini = folder / VISFirefoxProfilesIni::kFileName;
  if (!fileIO_->readLimitedFile(ini, VISFirefoxProfilesIni::kFileLimit, &text, &error)) {
    if (!(error.domain == VISError::kPosixDomain && error.code == ENOENT)) {
      log("The Firefox profile list is not read: " + error.description, 2, true);
    }
    return profiles;
  }
  // A profile kept elsewhere is found only through the list, as Firefox finds it.
  std::error_code ignored;
  auto same = [&](const std::string& a, const VISPath& b) {
    return std::filesystem::weakly_canonical(a, ignored) ==
           std::filesystem::weakly_canonical(b, ignored);
  };
  for (const VISPath& listed : VISFirefoxProfilesIni::parse(text, folder)) {
    if (!holdsCertificateDatabase(listed)) continue;
    if (std::none_of(profiles.begin(), profiles.end(),
                     [&](const std::string& found) { return same(found, listed); })) {
      profiles.push_back(listed.string());
    }
  }
  return profiles;
}

bool VISMozillaCertificateInstaller::holdsCertificateDatabase(const VISPath& folder) {
  std::error_code ignored;
  return std::filesystem::is_regular_file(folder / "cert9.db", ignored) ||
         std::filesystem::is_regular_file(folder / "cert8.db", ignored);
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
  if (std::optional<std::string> reason = certificate->whyNotAnAuthority()) {
    log("The certificate is not a certificate authority (" + *reason +
            "): it is not installed into Firefox",
        2, true);
    return false;
  }
  std::vector<std::string> profiles;
  bool anyFolder = false;
  for (const VISPath& folder : profilesPaths_) {
    if (!fileIO_->directoryExistsAtPath(folder)) continue;
    anyFolder = true;
    for (const std::string& profile : profilesBelow(folder)) profiles.push_back(profile);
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
  if (!profiles.empty() && !VISNSSTools::isAvailable(pathToCertutil_)) {
    log(VISNSSTools::missingText(pathToCertutil_), 1, true);
  }
  for (const std::string& profile : profiles) {
    // A profile whose certutil did not answer in time is not asked again.
    if (isMozillaCertificateAlreadyInstalledForProfileDirectory(profile, nickname)) continue;
    if (lastCallWasStopped(profile)) continue;
    if (isMozillaCertificateAlreadyInstalledForProfileDirectory(profile, commonName, delimited)) {
      continue;
    }
    if (lastCallWasStopped(profile)) continue;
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
  // The empty password file: a profile with a primary password refuses at once instead of
  // asking for it.
  int32_t status = certutil(
      {"-A", "-n", certificateIdentifier, "-t", kTrust, "-d", databaseArgument(profileDirectory),
       "-i", certificateFileName, "-f", VISNSSCertificateDatabase::kNoPassword},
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
  if (VISNSSCertificateDatabase::asksForPassword(errorText)) {
    log("The Firefox profile " + profileDirectory +
            " is protected by a primary password: the certificate is not installed into it",
        3, false);
    // certutil stores the certificate before it asks for the password that its trust needs;
    // an untrusted copy would pass for an installed one at every later login.
    std::string ignoredOutput, ignoredError;
    certutil({"-D", "-n", certificateIdentifier, "-d", databaseArgument(profileDirectory), "-f",
              VISNSSCertificateDatabase::kNoPassword},
             &ignoredOutput, &ignoredError);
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
