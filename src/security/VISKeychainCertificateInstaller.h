#pragma once

#include <memory>

#include "security/VISCertificateInstallers.h"

class VISLogging;
class VISSecuritySystemWrappers;

// Puts the authority certificate into the user's shared store and trusts it there.
class VISKeychainCertificateInstaller : public VISCertificateInstallers {
 public:
  static constexpr const char* kLogIdentifier = "Certificate Authority";

  VISKeychainCertificateInstaller(std::shared_ptr<VISSecuritySystemWrappers> securitySystem,
                                  std::shared_ptr<VISLogging> log);
  bool install(const VISPath& certificateFile) override;

 private:
  std::shared_ptr<VISSecuritySystemWrappers> securitySystem_;
  std::shared_ptr<VISLogging> log_;
};
