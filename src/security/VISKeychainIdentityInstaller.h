#pragma once

#include <memory>

#include "security/VISIdentityInstallers.h"

class VISLogging;
class VISSecuritySystemWrappers;

// Imports the localhost identity into the user's shared store and hands it to the caller.
class VISKeychainIdentityInstaller : public VISIdentityInstallers {
 public:
  static constexpr const char* kLogIdentifier = "Server Certificate";

  VISKeychainIdentityInstaller(std::shared_ptr<VISSecuritySystemWrappers> securitySystem,
                               std::shared_ptr<VISLogging> log);
  bool installServerCertificate(const std::optional<VISPath>& file,
                                VISIdentityRef* keychainIdentity) override;

 private:
  void log(const std::string& message);

  std::shared_ptr<VISSecuritySystemWrappers> securitySystem_;
  std::shared_ptr<VISLogging> log_;
};
