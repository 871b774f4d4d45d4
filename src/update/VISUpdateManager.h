#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "foundation/VISErrorCode.h"
#include "foundation/VISTypes.h"
#include "update/VISUpdateContext.h"
#include "update/VISUpdateManagers.h"

class VISOrviaCommunications;
class VISResourceManagers;

// Self-update at login: when the server's installer version for this platform differs from the
// agent's, the package is downloaded, extracted, both applications' signatures are checked
// against the update key in the running agent's bundle, the Installer is started and the agent
// quits. Otherwise the major version is checked against the server's. Between calls it keeps only
// whether an update is under way: a login meanwhile is dropped. A version that the Installer
// could not install is not tried again for a day (VISUpdateAttempt).
class VISUpdateManager : public VISUpdateManagers {
 public:
  // Special states sent in place of a port number.
  static constexpr long kIncompatibleMajorVersionState = -4;
  static constexpr long kMaintenanceModeState = -3;
  static constexpr long kIncompatibleVersionErrorCode = VISErrorIncompatibleVersion;
  static constexpr const char* kUpdaterAppName = "Installer.app";
  // The package tool and the update key inside the running agent's bundle.
  static constexpr const char* kPackageTool = "Contents/MacOS/orvia-package";
  static constexpr const char* kUpdateKey = "Contents/Resources/update-key.pem";
  // The package tool's status for a package that fails its check.
  static constexpr int32_t kPackageRefusedStatus = 3;

  explicit VISUpdateManager(VISUpdateContext context);

  bool update(std::shared_ptr<VISWebServiceIdentifier> identifier,
              std::shared_ptr<VISOrviaLocalization> localization) override;
  [[nodiscard]] bool checkMajorVersionCompatibility(
      std::shared_ptr<VISWebServiceIdentifier> identifier,
      std::shared_ptr<VISOrviaLocalization> localization, VISError* error = nullptr) override;

  std::string applicationAppName() const;
  // ~/Applications/<application>.app
  VISPath expectedApplicationPath() const;
  // "<installers path>/<application> <version>.dmg"
  std::string diskImageResource(const std::string& version) const;

  // The steps, in their order.
  bool updateIfRequired(const std::shared_ptr<VISOrviaCommunications>& connection,
                        const std::shared_ptr<VISWebServiceIdentifier>& identifier,
                        const std::shared_ptr<VISOrviaLocalization>& localization);
  bool performUpdate(const std::shared_ptr<VISOrviaCommunications>& connection,
                     const std::shared_ptr<VISWebServiceIdentifier>& identifier,
                     const std::string& currentVersion, const std::string& serverVersion,
                     const std::shared_ptr<VISOrviaLocalization>& localization);
  bool createTemporaryDownloadDirectory(VISPath* directory);
  bool downloadDiskImageFromOrvia(const std::shared_ptr<VISOrviaCommunications>& connection,
                                  const std::string& version,
                                  const std::shared_ptr<VISOrviaLocalization>& localization,
                                  const VISPath& directory, VISPath* target);
  // `refused`: the package failed its check (its signatures or content), not only the disk.
  bool extractDiskImageContents(const VISPath& diskImage, const VISPath& directory,
                                bool* refused = nullptr);
  bool mountDiskImage(const VISPath& diskImage, const VISPath& directory, VISPath* mountPoint,
                      bool* refused = nullptr);
  bool copyFile(const std::string& name, const VISPath& mountPoint, const VISPath& directory);
  bool unmountDiskImage(const VISPath& mountPoint);
  bool checkDigitalSignatures(const VISPath& directory);
  bool launchUpdater(const VISPath& directory,
                     const std::shared_ptr<VISWebServiceIdentifier>& identifier,
                     const std::string& currentVersion, const std::string& serverVersion,
                     const std::shared_ptr<VISOrviaLocalization>& localization);
  // Runs the tool to its end; status 0 hands out the standard output.
  bool executeCommand(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& description, std::string* standardOutput,
                      int32_t* status = nullptr);

  // Exactly three "."-separated parts, each of letters, digits, '-', '_' or '+'.
  static bool isWellFormedVersion(const std::string& version);
  // The first "."-separated part as an integer (0 when it is none).
  static long majorVersionOf(const std::string& version);
  // The mount point named in the package tool's output, none without one.
  static std::optional<VISPath> mountPointInOutput(const std::string& output);

 private:
  std::shared_ptr<VISOrviaCommunications> connectionFor(
      const std::shared_ptr<VISWebServiceIdentifier>& identifier) const;
  bool failUpdate(const std::shared_ptr<VISOrviaLocalization>& localization,
                  const std::string& problem);
  void notify(const std::shared_ptr<VISOrviaLocalization>& localization, const std::string& text,
              long type);
  void log(const std::string& message, long indentation) const;
  std::string packageTool() const;
  std::string updateKey() const;
  bool dropLoginDuringUpdate();
  void forgetInstalledAttempt(const std::string& currentVersion);
  // True (and logged) while the Installer's failure with this version is less than a day old.
  bool heldBackByLastAttempt(const std::string& serverVersion);

  std::shared_ptr<VISHTTPOrviaServers> orviaServer_;
  std::shared_ptr<VISApplicationWrappers> application_;
  std::shared_ptr<VISConfigurationManagers> configurationManager_;
  std::shared_ptr<VISFileIOWrappers> fileIO_;
  std::shared_ptr<VISLogging> log_;
  std::shared_ptr<VISNotificationManagers> notifier_;
  std::shared_ptr<VISSystemWrappers> system_;
  VISOrviaCommunicationsFactory communications_;
  std::shared_ptr<VISResourceManagers> resourceManager_;
  // From the decision to update until the update fails; for good once the Installer has been
  // started (the agent is quitting).
  std::atomic<bool> updating_{false};
};
