#include "foundation/VISApplicationWrapper.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "foundation/VISStringHelpers.h"

#ifndef VIS_AGENT_VERSION
#define VIS_AGENT_VERSION "0.0.0"
#endif

namespace {

VISPath runningExecutable() {
  std::error_code code;
  VISPath executable = std::filesystem::read_symlink("/proc/self/exe", code);
  return code ? VISPath() : executable;
}

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// Folder paths end in a separator, as every user of them expects.
VISPath asFolder(VISPath path) {
  path /= "";
  return path;
}

}  // namespace

VISApplicationWrapper::VISApplicationWrapper() {
  VISPath executable = runningExecutable();
  if (std::optional<VISPath> bundle = bundleAroundExecutable(executable)) {
    bundlePath_ = *bundle;
    insideBundle_ = true;
  } else {
    bundlePath_ = executable.parent_path();
  }
}

VISApplicationWrapper::VISApplicationWrapper(VISPath bundlePath)
    : bundlePath_(std::move(bundlePath)), insideBundle_(true) {}

std::optional<VISPath> VISApplicationWrapper::bundleAroundExecutable(const VISPath& executable) {
  VISPath macOS = executable.parent_path();
  VISPath contents = macOS.parent_path();
  VISPath bundle = contents.parent_path();
  if (macOS.filename() != "MacOS" || contents.filename() != "Contents" ||
      bundle.extension() != ".app") {
    return std::nullopt;
  }
  return bundle;
}

std::string VISApplicationWrapper::builtInVersion() {
  return VIS_AGENT_VERSION;
}

std::string VISApplicationWrapper::applicationName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return applicationName_;
}
void VISApplicationWrapper::setApplicationName(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  applicationName_ = value;
}
std::string VISApplicationWrapper::companyName() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return companyName_;
}
void VISApplicationWrapper::setCompanyName(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  companyName_ = value;
}
std::string VISApplicationWrapper::persistedDataFilename() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return persistedDataFilename_;
}
void VISApplicationWrapper::setPersistedDataFilename(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  persistedDataFilename_ = value;
}
std::string VISApplicationWrapper::odaInstallersRelativePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return odaInstallersRelativePath_;
}
void VISApplicationWrapper::setOdaInstallersRelativePath(const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  odaInstallersRelativePath_ = value;
}

std::optional<VISPath> VISApplicationWrapper::applicationSupportPath() const {
  VISPath dataHome;
  std::string xdg = environment("XDG_DATA_HOME");
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (!xdg.empty() && xdg.front() == '/') {
    dataHome = xdg;
  } else {
    std::string home = environment("HOME");
    if (home.empty()) return std::nullopt;
    dataHome = VISPath(home) / ".local" / "share";
  }
  std::lock_guard<std::mutex> lock(mutex_);
  return asFolder(dataHome / companyName_ / applicationName_);
}

std::string VISApplicationWrapper::appNameAndVersion() const {
  return applicationName() + " version " + appVersion();
}

std::string VISApplicationWrapper::appVersion() const {
  if (insideBundle_) {
    std::ifstream file(bundlePath_ / "Contents" / "version.txt");
    if (file) {
      std::stringstream text;
      text << file.rdbuf();
      std::string version = VISStringHelpers::trim(text.str());
      if (!version.empty()) return version;
    }
  }
  return builtInVersion();
}

VISPath VISApplicationWrapper::appPath() const {
  return bundlePath_;
}

std::string VISApplicationWrapper::webListenerVersion() const {
  // Pages of the server recognise the listener by this exact text, "(Mac)" included.
  return "Orvia Desktop Agent Web Listener/" + appVersion() + " (Mac)";
}

std::optional<VISPath> VISApplicationWrapper::subfolder(const char* name) const {
  std::optional<VISPath> support = applicationSupportPath();
  if (!support) return std::nullopt;
  return asFolder(*support / name);
}

std::optional<VISPath> VISApplicationWrapper::downloadsPath() const {
  return subfolder("Downloads");
}
std::optional<VISPath> VISApplicationWrapper::logsPath() const {
  return subfolder("Logs");
}
std::optional<VISPath> VISApplicationWrapper::jobsPath() const {
  return subfolder("Jobs");
}
