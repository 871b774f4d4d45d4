#include "security/VISKeychainIdentityInstaller.h"

#include "foundation/VISLogging.h"
#include "foundation/VISPointerHelpers.h"
#include "security/VISSecuritySystemWrappers.h"

VISKeychainIdentityInstaller::VISKeychainIdentityInstaller(
    std::shared_ptr<VISSecuritySystemWrappers> securitySystem, std::shared_ptr<VISLogging> log)
    : securitySystem_(std::move(securitySystem)), log_(std::move(log)) {}

void VISKeychainIdentityInstaller::log(const std::string& message) {
  if (log_) log_->writeLogEntry(message, 2, kLogIdentifier);
}

bool VISKeychainIdentityInstaller::installServerCertificate(const std::optional<VISPath>& file,
                                                            VISIdentityRef* keychainIdentity) {
  VISPointerHelpers::set(keychainIdentity, nullptr);
  if (!securitySystem_) return false;
  VISIdentityRef identity;
  VISError error;
  if (!securitySystem_->importIdentity(file, &identity, &error)) {
    log("Cannot import the server certificate: " + error.description);
    return false;
  }
  VISCertificateRef certificate;
  if (!securitySystem_->copyIdentity(identity, &certificate, &error)) {
    log("Could not get the certificate from the identity: " + error.description);
    return false;
  }
  log("The server certificate has been added.");
  VISPointerHelpers::set(keychainIdentity, identity);
  return true;
}
