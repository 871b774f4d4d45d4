#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "foundation/VISTypes.h"
#include "security/VISCryptographyManagers.h"
#include "security/VISSecurityContext.h"

class VISCertificateInstallers;
class VISIdentityInstallers;
class VISResourceManagers;

// The certificates of one local web service on an https Orvia server: downloads "ca.cer" and
// "localhost.pfx" into a new folder, installs the authority in the shared store and the Firefox
// profiles, imports the identity and holds it in memory for the HTTPS server until released.
// The downloaded "localhost.pfx" holds a private key: it is removed as soon as it has been read
// (and at the latest with the manager).
class VISCryptographyManager : public VISCryptographyManagers {
 public:
  static constexpr const char* kLogIdentifier = "Cryptography Manager";

  struct Installers {
    std::shared_ptr<VISCertificateInstallers> keychainRootAuthority;
    std::shared_ptr<VISCertificateInstallers> mozillaRootAuthority;
    std::shared_ptr<VISIdentityInstallers> keychainServerCertificate;
  };

  explicit VISCryptographyManager(VISSecurityContext context);
  // With other installers (tests); the context's securitySystem is then not used.
  VISCryptographyManager(VISSecurityContext context, Installers installers);

  ~VISCryptographyManager() override;

  [[nodiscard]] bool downloadCertificates(VISError* error = nullptr) override;
  bool installCertificates() override;
  bool isSecure() const override { return secure_; }
  std::optional<VISServerIdentity> getServerCertificates() override;
  void releaseIdentity() override;

  // "https" in any case; false for other schemes and text that is no URL.
  static bool secure(const std::string& url);

  std::optional<VISPath> certificateAuthorityCertificatePath() const;
  std::optional<VISPath> localhostCertificatePath() const;

 private:
  void log(const std::string& message, long indentation);
  void removeLocalhostCertificate();
  void notifyInvalidCertificate();

  std::shared_ptr<VISOrviaCommunications> orviaCommunications_;
  std::shared_ptr<VISApplicationWrappers> application_;
  std::shared_ptr<VISFileIOWrappers> fileIO_;
  std::shared_ptr<VISLogging> log_;
  std::shared_ptr<VISSystemWrappers> system_;
  std::shared_ptr<VISNotificationManagers> notifier_;
  std::shared_ptr<VISLocalizationManagers> localizer_;
  std::shared_ptr<VISWebServiceIdentifier> identifier_;
  std::shared_ptr<VISResourceManagers> resourceManager_;
  Installers installers_;

  mutable std::mutex mutex_;
  std::optional<VISPath> certificateAuthorityCertificatePath_;
  std::optional<VISPath> localhostCertificatePath_;
  VISIdentityRef keychainServerIdentity_;
  std::atomic<bool> secure_{false};
};
