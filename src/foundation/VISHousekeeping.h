#pragma once

#include <memory>

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISLogging.h"

// Empties the downloads folder at start-up. Reports only through the log: an entry that
// cannot be removed stays and is logged, and the others are still tried.
class VISHousekeeping {
 public:
  // Its own main logger, file wrapper and application wrapper.
  VISHousekeeping();
  VISHousekeeping(std::shared_ptr<VISLogging> log, std::shared_ptr<VISFileIOWrappers> fileSystem,
                  std::shared_ptr<VISApplicationWrappers> application);

  static std::shared_ptr<VISHousekeeping> sharedInstance();

  void cleanDownloadsFolder();
  // Removes everything inside the folder, depth first; the folder itself stays.
  void removeItemsInDirectory(const VISPath& folder);

  std::shared_ptr<VISLogging> log() const { return log_; }
  std::shared_ptr<VISFileIOWrappers> fileSystem() const { return fileSystem_; }
  std::shared_ptr<VISApplicationWrappers> application() const { return application_; }

 private:
  std::shared_ptr<VISLogging> log_;
  std::shared_ptr<VISFileIOWrappers> fileSystem_;
  std::shared_ptr<VISApplicationWrappers> application_;
};
