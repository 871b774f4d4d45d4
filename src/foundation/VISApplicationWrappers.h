#pragma once

#include <optional>
#include <string>

#include "foundation/VISTypes.h"

// Questions about the agent itself: name, version, bundle, working folders.
// Folder paths end in a separator ("…/Orvia Desktop Agent/Downloads/").
class VISApplicationWrappers {
 public:
  virtual ~VISApplicationWrappers() = default;
  virtual std::string applicationName() const = 0;
  virtual void setApplicationName(const std::string& value) = 0;
  virtual std::string companyName() const = 0;
  virtual void setCompanyName(const std::string& value) = 0;
  virtual std::string persistedDataFilename() const = 0;
  virtual void setPersistedDataFilename(const std::string& value) = 0;
  virtual std::string odaInstallersRelativePath() const = 0;
  virtual void setOdaInstallersRelativePath(const std::string& value) = 0;

  // ${XDG_DATA_HOME:-$HOME/.local/share}/<company>/<application>/ ; none without a home.
  virtual std::optional<VISPath> applicationSupportPath() const = 0;
  virtual std::string appNameAndVersion() const = 0;
  virtual std::string appVersion() const = 0;
  // The ".app" folder around the running executable.
  virtual VISPath appPath() const = 0;
  virtual std::string webListenerVersion() const = 0;
  virtual std::optional<VISPath> downloadsPath() const = 0;
  virtual std::optional<VISPath> logsPath() const = 0;
  virtual std::optional<VISPath> jobsPath() const = 0;
};
