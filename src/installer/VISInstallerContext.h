#pragma once

#include <memory>

#include "update/VISBundleCopy.h"

class VISApplicationWrappers;
class VISBundleRenames;
class VISFileIOWrappers;
class VISLogging;
class VISMainThread;
class VISNotificationManagers;
class VISSystemWrappers;
class VISUpdateSystemWrappers;

// The collaborators of the Installer's run (VISUpdater). Whether a member may be null:
//   application   never: the agent's name and folders (the Installer keeps the agent's names)
//   system        never: the home folder, the start of the agent and the end of the process
//   updateSystem  never: whether the agent still runs, and its end when it does not exit
//   notifier      may be null: nothing is shown
//   fileIO        never
//   mainThread    never: the waiting between the checks of the agent's process
//   log           may be null: the Installer writes UpdaterLog.txt in the logs folder
//   renames       may be null: the system's renames swap the bundles
// Every member has an initializer, so that a designated initializer may leave any out.
struct VISInstallerContext {
  std::shared_ptr<VISApplicationWrappers> application{};
  std::shared_ptr<VISSystemWrappers> system{};
  std::shared_ptr<VISUpdateSystemWrappers> updateSystem{};
  std::shared_ptr<VISNotificationManagers> notifier{};
  std::shared_ptr<VISFileIOWrappers> fileIO{};
  std::shared_ptr<VISMainThread> mainThread{};
  std::shared_ptr<VISLogging> log{};
  std::shared_ptr<VISBundleRenames> renames{};
  // Copies the new agent beside the installed one.
  VISBundleCopy copier{};
};
