#pragma once

#include <memory>
#include <string>
#include <vector>

#include "security/VISCertificateInstallers.h"
#include "security/VISSecurityContext.h"

// Adds the authority certificate to every Firefox profile of the user with certutil, skipping
// profiles that hold it already (under the agent's nickname, or under its common name with the
// same thumbprint). Profiles are the folders below the Firefox folders that hold a certificate
// database, and those the folders' profiles.ini names wherever they lie. Profiles with cert9.db
// are opened as "sql:DIR", legacy ones (cert8.db only) as "dbm:DIR". A certificate that is no
// authority is refused; a profile with a primary password, or whose certutil does not answer in
// time, is skipped with a log line and the others go on.
class VISMozillaCertificateInstaller : public VISCertificateInstallers {
 public:
  static constexpr const char* kLogIdentifier = "Mozilla Installer";
  static constexpr const char* kTrust = "TC,C,Tw";

  // Takes the context's system, securitySystem, fileIO, log, notifier, localizer and identifier.
  explicit VISMozillaCertificateInstaller(const VISSecurityContext& context,
                                          std::string pathToCertutil = "certutil");

  bool install(const VISPath& certificateFile) override;
  bool isFirefox() const;
  bool isMozillaCertificateAlreadyInstalledForProfileDirectory(
      const std::string& profileDirectory, const std::string& certificateIdentifier);
  bool isMozillaCertificateAlreadyInstalledForProfileDirectory(const std::string& profileDirectory,
                                                               const std::string& commonName,
                                                               const std::string& thumbprint);
  void installRootCertificateToProfileDirectory(const std::string& profileDirectory,
                                                const std::string& certificateIdentifier,
                                                const std::string& certificateFileName);

  // ~/.mozilla/firefox/ and the snap package's ~/snap/firefox/common/.mozilla/firefox/.
  const std::vector<VISPath>& mozillaFirefoxProfilesPaths() const { return profilesPaths_; }
  // The database argument of a profile: "sql:DIR" when it holds cert9.db, else "dbm:DIR".
  static std::string databaseArgument(const std::string& profileDirectory);

 private:
  void log(const std::string& message, long indentation, bool ownIdentifier);
  // The profiles of one Firefox folder: found by the walk and listed in its profiles.ini.
  std::vector<std::string> profilesBelow(const VISPath& folder);
  static bool holdsCertificateDatabase(const VISPath& folder);
  // Logs the skip when the last certutil call was killed (no answer in time).
  bool lastCallWasStopped(const std::string& profileDirectory);
  int32_t certutil(const std::vector<std::string>& arguments, std::string* output,
                   std::string* errorText);
  void notify(bool installed);

  std::shared_ptr<VISSystemWrappers> system_;
  std::shared_ptr<VISSecuritySystemWrappers> securitySystem_;
  std::shared_ptr<VISFileIOWrappers> fileIO_;
  std::shared_ptr<VISLogging> log_;
  std::shared_ptr<VISNotificationManagers> notifier_;
  std::shared_ptr<VISLocalizationManagers> localizer_;
  std::shared_ptr<VISWebServiceIdentifier> identifier_;
  std::string pathToCertutil_;
  std::vector<VISPath> profilesPaths_;
  int32_t lastStatus_ = 0;
  std::string lastError_;
};
