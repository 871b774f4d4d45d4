/*
 * Answers questions about an application's name, version and paths from four public strings and
 * some constants, so a test sees the same facts on every machine. Setting the name or the
 * installers path changes what its getter returns, while a company name or data filename passed to
 * a setter is dropped.
 */
#pragma once

#include <optional>
#include <string>

#include "foundation/VISApplicationWrappers.h"

namespace vistest {

// Application facts with fixed answers and no folders; the fields are the test's to set.
class VISFakeApplication : public VISApplicationWrappers {
 public:
  std::string applicationName() const override { return name; }
  void setApplicationName(const std::string& value) override { name = value; }
  std::string companyName() const override { return "Varn International Software"; }
  void setCompanyName(const std::string&) override {}
  std::string persistedDataFilename() const override { return "data.json"; }
  void setPersistedDataFilename(const std::string&) override {}
  std::string odaInstallersRelativePath() const override { return installersPath; }
  void setOdaInstallersRelativePath(const std::string& value) override { installersPath = value; }
  std::optional<VISPath> applicationSupportPath() const override { return std::nullopt; }
  // Built from the fields at each call: "Orvia Desktop Agent version 1.4.2" until a test changes
  // one.
  std::string appNameAndVersion() const override { return name + " version " + version; }
  std::string appVersion() const override { return version; }
  // Fixed text, so a changed `name` does not show up here.
  VISPath appPath() const override { return "/nonexistent/Orvia Desktop Agent.app"; }
  std::string webListenerVersion() const override { return webListener; }
  std::optional<VISPath> downloadsPath() const override { return std::nullopt; }
  std::optional<VISPath> logsPath() const override { return std::nullopt; }
  std::optional<VISPath> jobsPath() const override { return std::nullopt; }

  std::string name = "Orvia Desktop Agent";
  std::string version = "1.4.2";
  std::string installersPath;
  std::string webListener;
};

}  // namespace vistest
