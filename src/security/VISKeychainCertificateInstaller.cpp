#include "security/VISKeychainCertificateInstaller.h"

#include "foundation/VISLogging.h"
#include "security/VISSecuritySystemWrappers.h"

VISKeychainCertificateInstaller::VISKeychainCertificateInstaller(
    std::shared_ptr<VISSecuritySystemWrappers> securitySystem, std::shared_ptr<VISLogging> log)
    : securitySystem_(std::move(securitySystem)), log_(std::move(log)) {}

bool VISKeychainCertificateInstaller::install(const VISPath& certificateFile) {
  VISError error;
  bool imported = securitySystem_ && securitySystem_->importCACertificate(certificateFile, &error);
  if (log_) {
    log_->writeLogEntry(imported ? "The CA certificate has been added."
                                 : "Cannot import the CA certificate: " + error.description,
                        2, kLogIdentifier);
  }
  return imported;
}
