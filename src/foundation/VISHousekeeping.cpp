#include "foundation/VISHousekeeping.h"

#include "foundation/VISApplicationWrapper.h"
#include "foundation/VISFileIOWrapper.h"
#include "foundation/VISLogger.h"

VISHousekeeping::VISHousekeeping()
    : VISHousekeeping(std::make_shared<VISLogger>(), std::make_shared<VISFileIOWrapper>(),
                      std::make_shared<VISApplicationWrapper>()) {}

VISHousekeeping::VISHousekeeping(std::shared_ptr<VISLogging> log,
                                 std::shared_ptr<VISFileIOWrappers> fileSystem,
                                 std::shared_ptr<VISApplicationWrappers> application)
    : log_(std::move(log)),
      fileSystem_(std::move(fileSystem)),
      application_(std::move(application)) {}

std::shared_ptr<VISHousekeeping> VISHousekeeping::sharedInstance() {
  // Never destroyed, like the shared logger: nothing may find it gone during exit.
  static auto* instance = new std::shared_ptr<VISHousekeeping>(std::make_shared<VISHousekeeping>());
  return *instance;
}

void VISHousekeeping::cleanDownloadsFolder() {
  std::optional<VISPath> downloads = application_->downloadsPath();
  log_->writeLogEntry("Cleanup downloads folder at " + (downloads ? downloads->string() : ""), 1);
  if (!downloads || !fileSystem_->directoryExistsAtPath(*downloads)) return;
  removeItemsInDirectory(*downloads);
}

void VISHousekeeping::removeItemsInDirectory(const VISPath& folder) {
  std::vector<std::string> entries;
  if (!fileSystem_->contentsOfDirectoryAtPath(folder, &entries)) return;
  for (const std::string& name : entries) {
    VISPath entry = folder / name;
    VISError error;
    std::error_code code;
    // A link to a folder is removed as a link; its target is not ours to empty.
    bool isFolder = std::filesystem::is_directory(std::filesystem::symlink_status(entry, code));
    if (isFolder) {
      removeItemsInDirectory(entry);
      if (!fileSystem_->removeItemAtPath(entry, &error)) {
        log_->writeLogEntry("Cannot cleanup directory " + name + " : " + error.description, 1);
      }
    } else if (!fileSystem_->removeItemAtPath(entry, &error)) {
      log_->writeLogEntry("Cannot cleanup file " + name + " : " + error.description, 1);
    }
  }
}
