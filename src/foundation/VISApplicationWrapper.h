#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "foundation/VISApplicationWrappers.h"

// The agent's name, version, bundle and working folders. The folders follow the XDG data
// folder at every call, so a changed XDG_DATA_HOME or HOME takes effect at once.
class VISApplicationWrapper : public VISApplicationWrappers {
 public:
  // The bundle around the running executable (/proc/self/exe).
  VISApplicationWrapper();
  // An explicit ".app" folder, for tools and tests that look at another bundle.
  explicit VISApplicationWrapper(VISPath bundlePath);

  std::string applicationName() const override;
  void setApplicationName(const std::string& value) override;
  std::string companyName() const override;
  void setCompanyName(const std::string& value) override;
  std::string persistedDataFilename() const override;
  void setPersistedDataFilename(const std::string& value) override;
  std::string odaInstallersRelativePath() const override;
  void setOdaInstallersRelativePath(const std::string& value) override;

  std::optional<VISPath> applicationSupportPath() const override;
  std::string appNameAndVersion() const override;
  // The trimmed text of Contents/version.txt, read at every call; the compiled-in version when
  // the bundle has none (test programs run outside a bundle).
  std::string appVersion() const override;
  // The ".app" folder, or the executable's folder when it runs outside a bundle.
  VISPath appPath() const override;
  std::string webListenerVersion() const override;
  std::optional<VISPath> downloadsPath() const override;
  std::optional<VISPath> logsPath() const override;
  std::optional<VISPath> jobsPath() const override;

  // The ".app" folder for an executable at ".../NAME.app/Contents/MacOS/NAME"; none otherwise.
  static std::optional<VISPath> bundleAroundExecutable(const VISPath& executable);
  // The version compiled into this program.
  static std::string builtInVersion();

 private:
  std::optional<VISPath> subfolder(const char* name) const;

  mutable std::mutex mutex_;
  std::string applicationName_ = "Orvia Desktop Agent";
  std::string companyName_ = "Varn International Software";
  std::string persistedDataFilename_ = "data.json";
  std::string odaInstallersRelativePath_ = "Resources/ODAInstallers";
  VISPath bundlePath_;
  bool insideBundle_ = false;
};
