/*
 * Puts a staged application folder in place of the installed one and cleans up after a run that
 * was cut short. install() tries a single exchange and falls back to two renames; recover() works
 * out from the names in the folder alone what such a run left, so no other record is kept. Both
 * depend on the name patterns that stagingPath() and oldPath() build and isLeftover() recognises.
 * The rename calls return zero for success or an errno value.
 */
#include "update/VISBundleSwap.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISErrors.h"
#include "foundation/VISSystemWrappers.h"
#include "update/VISBundleRenamer.h"
#include "update/VISUpdateSystemWrapper.h"

namespace fs = std::filesystem;

namespace {

// lstat looks at the name itself, so a link whose target is gone still counts as present.
bool nameExists(const VISPath& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// Best effort: the error is dropped, and a folder named as a leftover that stays behind is tried
// again by the next recover().
void removeAll(const VISPath& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// The moment the name was last given (a rename changes a folder's status time).
std::optional<struct timespec> renamedAt(const VISPath& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_ctim;
}

// Nanoseconds count only within the same second: {5 s, 900 ns} is later than {5 s, 100 ns}, and {6
// s, 0 ns} is later than both.
bool later(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

VISBundleSwap::VISBundleSwap(VISPath applicationsFolder, std::string bundleName,
                             std::shared_ptr<VISBundleRenames> renames, Log log)
    : applicationsFolder_(std::move(applicationsFolder)),
      bundleName_(std::move(bundleName)),
      renames_(renames ? std::move(renames) : std::make_shared<VISBundleRenamer>()),
      log_(std::move(log)) {}

VISPath VISBundleSwap::destination() const {
  return applicationsFolder_ / bundleName_;
}

VISPath VISBundleSwap::stagingPath(const std::string& id) const {
  return applicationsFolder_ / ("." + bundleName_ + kNewInfix + id);
}

VISPath VISBundleSwap::oldPath(const std::string& id) const {
  return applicationsFolder_ / ("." + bundleName_ + kOldInfix + id);
}

// Calling an empty std::function would throw, so a missing log simply drops the message.
void VISBundleSwap::log(const std::string& message, long indentation) const {
  if (log_) log_(message, indentation);
}

bool VISBundleSwap::install(const VISPath& staged, const std::string& id, VISError* error) {
  const VISPath installed = destination();
  if (!nameExists(installed)) {
    if (int failure = renames_->rename(staged, installed)) {
      removeAll(staged);
      return VISErrors::failPosix(error, failure);
    }
    return true;
  }
  int failure = renames_->exchange(staged, installed);
  if (failure == 0) {
    // The staged name now holds the old application.
    removeAll(staged);
    return true;
  }
  // These three values mean that the exchange is not offered here, so the renames are worth
  // trying. With any other failure the installed folder has not moved, and only the staged one
  // goes.
  if (failure != EINVAL && failure != ENOSYS && failure != EOPNOTSUPP) {
    removeAll(staged);
    return VISErrors::failPosix(error, failure);
  }
  log("The file system cannot exchange two folders in one step: the application is replaced "
      "with two renames",
      3);
  const VISPath old = oldPath(id);
  if ((failure = renames_->rename(installed, old))) {
    removeAll(staged);
    return VISErrors::failPosix(error, failure);
  }
  if ((failure = renames_->rename(staged, installed))) {
    // Put the old application back rather than leave the user without one.
    renames_->rename(old, installed);
    removeAll(staged);
    return VISErrors::failPosix(error, failure);
  }
  // Comes last, once the new folder is in place. A kill before this line leaves an old folder
  // beside an installed application, which recover() just deletes.
  removeAll(old);
  return true;
}

bool VISBundleSwap::isLeftover(const std::string& name) const {
  const std::string prefix = "." + bundleName_;
  if (name.rfind(prefix, 0) != 0) return false;
  const std::string rest = name.substr(prefix.size());
  for (const char* infix : {kNewInfix, kOldInfix}) {
    const std::string text = infix;
    // The id must not be empty: for "A.app", ".A.app.new-7" is a leftover while ".A.app.new-" is
    // not.
    if (rest.size() > text.size() && rest.rfind(text, 0) == 0) return true;
  }
  return false;
}

void VISBundleSwap::recover() {
  std::error_code code;
  std::vector<VISPath> leftovers;
  // The paths are collected before anything is renamed or removed, so the folder does not change
  // while it is being read. If it cannot be opened, the list stays empty and nothing happens.
  for (fs::directory_iterator it(applicationsFolder_, code), end; !code && it != end;
       it.increment(code)) {
    if (isLeftover(it->path().filename().string())) leftovers.push_back(it->path());
  }
  if (leftovers.empty()) return;
  const VISPath installed = destination();
  if (!nameExists(installed)) {
    // Only an old folder was whole when it got its name; a new one may be a copy cut short.
    std::optional<VISPath> latest;
    struct timespec latestAt {};
    for (const VISPath& path : leftovers) {
      if (path.filename().string().find(kOldInfix) == std::string::npos) continue;
      std::optional<struct timespec> at = renamedAt(path);
      if (at && (!latest || later(*at, latestAt))) {
        latest = path;
        latestAt = *at;
      }
    }
    if (latest) {
      if (int failure = renames_->rename(*latest, installed)) {
        log("The application left by an interrupted update could not be put back from " +
                latest->string() + ": " + std::strerror(failure),
            1);
        // Leaves before the clean-up below, which would delete the old folder that is still needed
        // for another try.
        return;
      }
      log("The application left by an interrupted update has been put back: " + installed.string(),
          1);
    }
  }
  for (const VISPath& path : leftovers) {
    // The folder just put back no longer exists under its old name and needs no removal.
    if (!nameExists(path)) continue;
    removeAll(path);
    log("Removed what an interrupted update left: " + path.string(), 1);
  }
}

void VISBundleSwap::recoverAtStart(const std::shared_ptr<VISSystemWrappers>& system,
                                   const std::shared_ptr<VISApplicationWrappers>& application,
                                   Log log) {
  if (!system || !application) return;
  // A running Installer owns these names; it cleans up itself.
  if (VISUpdateSystemWrapper(system).checkApplicationIsRunning("Installer")) return;
  VISBundleSwap(system->homeDirectoryURL() / "Applications",
                application->applicationName() + ".app", nullptr, std::move(log))
      .recover();
}
