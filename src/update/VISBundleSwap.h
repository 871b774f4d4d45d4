#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

class VISApplicationWrappers;
class VISBundleRenames;
class VISSystemWrappers;

// Swaps a new application folder in place of the installed one in the applications folder, so
// that a process killed at any moment leaves a whole application installed, or the means to
// restore it at the next start. The new copy lies beside the installed one as
// ".<name>.new-<id>"; one renameat2(RENAME_EXCHANGE) swaps the two, and the old one is removed
// under the new copy's former name. Where the file system cannot exchange, the installed folder
// is first renamed ".<name>.old-<id>" and the new one renamed into place: killed between the
// two, nothing is installed until recover() puts the old folder back.
class VISBundleSwap {
 public:
  using Log = std::function<void(const std::string& message, long indentation)>;
  static constexpr const char* kNewInfix = ".new-";
  static constexpr const char* kOldInfix = ".old-";

  // `bundleName` is the folder's name ("Orvia Desktop Agent.app"). Without renames the system's.
  VISBundleSwap(VISPath applicationsFolder, std::string bundleName,
                std::shared_ptr<VISBundleRenames> renames = nullptr, Log log = nullptr);

  VISPath destination() const;
  // ".<name>.new-<id>" and ".<name>.old-<id>" beside the destination.
  VISPath stagingPath(const std::string& id) const;
  VISPath oldPath(const std::string& id) const;

  // Puts the staged folder in place of the installed one (or installs it where none is). On
  // failure the installed folder stays, and the staged one is removed.
  [[nodiscard]] bool install(const VISPath& staged, const std::string& id,
                             VISError* error = nullptr);
  // Cleans what an interrupted swap or copy left: with nothing installed, the latest old folder
  // is put back; every other left-over is removed.
  void recover();

  // The agent's start: recovers its own applications folder, unless an Installer is at work.
  static void recoverAtStart(const std::shared_ptr<VISSystemWrappers>& system,
                             const std::shared_ptr<VISApplicationWrappers>& application, Log log);

 private:
  bool isLeftover(const std::string& name) const;
  void log(const std::string& message, long indentation) const;

  VISPath applicationsFolder_;
  std::string bundleName_;
  std::shared_ptr<VISBundleRenames> renames_;
  Log log_;
};
