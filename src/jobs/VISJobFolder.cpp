#include "jobs/VISJobFolder.h"

#include "foundation/VISError.h"
#include "foundation/VISFileIOWrappers.h"

void VISJobFolder::remove(const std::shared_ptr<VISFileIOWrappers>& fileIO, const VISPath& folder,
                          const LogLine& writeLog) {
  if (!fileIO) return;
  if (!fileIO->directoryExistsAtPath(folder)) {
    writeLog("Error: Could not remove job folder - the folder no longer exists: " +
             folder.string());
    return;
  }
  VISError error;
  if (!fileIO->removeItemAtPath(folder, &error)) {
    writeLog("Error: Could not remove job folder: " + error.description);
  }
}
