/*
 * Finds the user's running applications by name and kills them on request. Both public calls go
 * through one filter, which takes a fresh process list each time, so a kill acts on what runs then
 * and not on an earlier check's result.
 */
#include "update/VISUpdateSystemWrapper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "foundation/VISSystemWrappers.h"

namespace {

// The value of HOME in /proc/<pid>/environ; none when it cannot be read or is not set.
std::optional<std::string> homeOfProcess(long processIdentifier) {
  std::ifstream in("/proc/" + std::to_string(processIdentifier) + "/environ", std::ios::binary);
  if (!in) return std::nullopt;
  std::string variable;
  // Entries in environ end in a zero byte, not a newline; "HOME=/home/a" gives "/home/a".
  while (std::getline(in, variable, '\0')) {
    if (variable.rfind("HOME=", 0) == 0) return variable.substr(5);
  }
  return std::nullopt;
}

}  // namespace

// An empty predicate is replaced here, so the filter can call `owned_` without testing it.
VISUpdateSystemWrapper::VISUpdateSystemWrapper(std::shared_ptr<VISSystemWrappers> system,
                                               Ownership owned)
    : system_(std::move(system)), owned_(owned ? std::move(owned) : Ownership(isOwnProcess)) {}

bool VISUpdateSystemWrapper::isOwnProcess(const VISRunningApplication& application) {
  struct stat info {};
  std::string folder = "/proc/" + std::to_string(application.processIdentifier);
  // The stat also fails for a process that ended after the list was taken, which then doesn't
  // count.
  if (::stat(folder.c_str(), &info) != 0 || info.st_uid != ::getuid()) return false;
  std::optional<std::string> home = homeOfProcess(application.processIdentifier);
  const char* ownHome = std::getenv("HOME");
  // With either HOME unknown, the user id alone decides.
  return !home || !ownHome || *home == ownHome;
}

std::vector<VISRunningApplication> VISUpdateSystemWrapper::applicationsNamed(
    const std::string& applicationName) {
  std::vector<VISRunningApplication> found;
  // Without a system wrapper the list is empty, so killApplication never reaches its null pointer.
  if (!system_) return found;
  for (const VISRunningApplication& application : system_->runningApplications()) {
    if (application.name == applicationName && owned_(application)) found.push_back(application);
  }
  return found;
}

bool VISUpdateSystemWrapper::checkApplicationIsRunning(const std::string& applicationName) {
  return !applicationsNamed(applicationName).empty();
}

void VISUpdateSystemWrapper::killApplication(const std::string& applicationName) {
  for (const VISRunningApplication& application : applicationsNamed(applicationName)) {
    (void)system_->killProcess(application.processIdentifier, nullptr);
  }
}
