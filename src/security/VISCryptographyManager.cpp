#include "security/VISCryptographyManager.h"

#include <strings.h>

#include <cerrno>

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISErrors.h"
#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISLocalizationManagers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalization.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISSystemWrappers.h"
#include "security/VISKeychainCertificateInstaller.h"
#include "security/VISKeychainIdentityInstaller.h"
#include "security/VISMozillaCertificateInstaller.h"
#include "security/VISNSSTools.h"
#include "server/VISResourceManager.h"

namespace {
const std::string kAsterisks(103, '*');

// The shared NSS database, the Firefox profiles (with the bundle's certutil when it has one) and
// the identity import.
VISCryptographyManager::Installers standardInstallers(const VISSecurityContext& context) {
  VISPath bundle = context.application ? context.application->appPath() : VISPath();
  return VISCryptographyManager::Installers{
      std::make_shared<VISKeychainCertificateInstaller>(context.securitySystem, context.log),
      std::make_shared<VISMozillaCertificateInstaller>(context,
                                                       VISNSSTools::locate(bundle).certutil),
      std::make_shared<VISKeychainIdentityInstaller>(context.securitySystem, context.log)};
}
}  // namespace

VISCryptographyManager::VISCryptographyManager(VISSecurityContext context)
    : VISCryptographyManager(context, standardInstallers(context)) {}

VISCryptographyManager::VISCryptographyManager(VISSecurityContext context, Installers installers)
    : orviaCommunications_(std::move(context.orviaCommunications)),
      application_(std::move(context.application)),
      fileIO_(std::move(context.fileIO)),
      log_(std::move(context.log)),
      system_(std::move(context.system)),
      notifier_(std::move(context.notifier)),
      localizer_(std::move(context.localizer)),
      identifier_(std::move(context.identifier)),
      resourceManager_(
          std::make_shared<VISResourceManager>(fileIO_, log_, kLogIdentifier, system_)),
      installers_(std::move(installers)) {}

VISCryptographyManager::~VISCryptographyManager() {
  removeLocalhostCertificate();
}

void VISCryptographyManager::removeLocalhostCertificate() {
  std::optional<VISPath> file = localhostCertificatePath();
  if (!file || !fileIO_) return;
  VISError error;
  if (!fileIO_->removeItemAtPath(*file, &error) &&
      !(error.domain == VISError::kPosixDomain && error.code == ENOENT)) {
    log("Unable to remove the localhost certificate file " + file->string() + ": " +
            error.description,
        1);
  }
}

bool VISCryptographyManager::secure(const std::string& url) {
  size_t colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  return strcasecmp(url.substr(0, colon).c_str(), "https") == 0;
}

void VISCryptographyManager::log(const std::string& message, long indentation) {
  if (log_) log_->writeLogEntry(message, indentation, kLogIdentifier);
}

std::optional<VISPath> VISCryptographyManager::certificateAuthorityCertificatePath() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return certificateAuthorityCertificatePath_;
}

std::optional<VISPath> VISCryptographyManager::localhostCertificatePath() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return localhostCertificatePath_;
}

bool VISCryptographyManager::downloadCertificates(VISError* error) {
  log("Retrieve cryptographic resources from the Orvia server...", 1);
  removeLocalhostCertificate();
  std::optional<VISPath> downloads = application_ ? application_->downloadsPath() : std::nullopt;
  VISPath folder = downloads.value_or(VISPath()) / system_->UUID();
  VISError folderError;
  if (!downloads) {
    folderError =
        VISErrors::createError(VISErrorInvalidValue, "The path must be greater than 0 characters");
  }
  if (!downloads || !fileIO_->createDirectoryAtPath(folder, &folderError)) {
    log("Unable to create folder for certificates at " + folder.string() +
            " due to an error: " + folderError.description,
        1);
    VISPointerHelpers::set(error, folderError);
    return false;
  }
  std::string installers = application_->odaInstallersRelativePath();
  VISPath authority;
  if (resourceManager_->downloadResource(installers + "/ca.cer", orviaCommunications_, folder,
                                         &authority)) {
    std::lock_guard<std::mutex> guard(mutex_);
    certificateAuthorityCertificatePath_ = authority;
  } else {
    log("A root certificate is not available to download and install.  Presumably a valid root "
        "certificate already exists in the user's certificate store.",
        1);
  }
  VISPath localhost;
  if (resourceManager_->downloadResource(installers + "/localhost.pfx", orviaCommunications_,
                                         folder, &localhost)) {
    std::lock_guard<std::mutex> guard(mutex_);
    localhostCertificatePath_ = localhost;
    return true;
  }
  log("Unable to continue logging in to Orvia:-", 2);
  log(kAsterisks, 2);
  log("A valid localhost.pfx file is required for ODA to communicate with Orvia on a secure "
      "(HTTPS) connection",
      2);
  log(kAsterisks, 2);
  return VISErrors::fail(error, VISErrorNoLocalhostCertificate,
                         "The localhost certificate is missing");
}

void VISCryptographyManager::notifyInvalidCertificate() {
  if (!notifier_ || !localizer_) return;
  auto localization = localizer_->getLocalization(identifier_);
  if (!localization) return;
  notifier_->show(localization->cryptographyInvalidCertificate(),
                  localization->appNameAndVersionLocalized(), VISNotificationTypeError);
}

bool VISCryptographyManager::installCertificates() {
  std::optional<VISPath> authority = certificateAuthorityCertificatePath();
  if (authority) {
    log("Installing the root authority certificate...", 1);
    if (!installers_.keychainRootAuthority ||
        !installers_.keychainRootAuthority->install(*authority)) {
      notifyInvalidCertificate();
    }
    if (!installers_.mozillaRootAuthority ||
        !installers_.mozillaRootAuthority->install(*authority)) {
      notifyInvalidCertificate();
    }
  }
  log("Installing the web server (localhost) certificate...", 1);
  VISIdentityRef identity;
  const bool installed = installers_.keychainServerCertificate &&
                         installers_.keychainServerCertificate->installServerCertificate(
                             localhostCertificatePath(), &identity) &&
                         identity;
  // The identity is held in memory from here on; its private key does not stay on disk.
  removeLocalhostCertificate();
  if (!installed) {
    notifyInvalidCertificate();
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(mutex_);
    keychainServerIdentity_ = identity;
  }
  secure_ = true;
  return true;
}

std::optional<VISServerIdentity> VISCryptographyManager::getServerCertificates() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!keychainServerIdentity_) return std::nullopt;
  return *keychainServerIdentity_;
}

void VISCryptographyManager::releaseIdentity() {
  std::lock_guard<std::mutex> guard(mutex_);
  keychainServerIdentity_.reset();
}
