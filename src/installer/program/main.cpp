// The Installer: finishes an update the agent prepared. It runs on a small main loop of its own
// (no window), waits for the agent to exit, replaces it and starts the new one.
#include <memory>

#include "app/VISNotificationManager.h"
#include "foundation/VISApplicationWrapper.h"
#include "foundation/VISFileIOWrapper.h"
#include "foundation/VISSystemWrapper.h"
#include "installer/VISInstallerMainLoop.h"
#include "installer/VISUpdater.h"
#include "update/VISUpdateSystemWrapper.h"

int main() {
  auto loop = std::make_shared<VISInstallerMainLoop>();
  // Its folders are the agent's: the application wrapper keeps the agent's names.
  auto application = std::make_shared<VISApplicationWrapper>();
  auto system = std::make_shared<VISSystemWrapper>([loop] { loop->stop(); });
  auto updateSystem = std::make_shared<VISUpdateSystemWrapper>(system);
  auto notifier = std::make_shared<VISNotificationManager>(system, loop);
  auto fileIO = std::make_shared<VISFileIOWrapper>();
  VISUpdater updater(system->commandLineArguments(),
                     VISInstallerContext{.application = application,
                                         .system = system,
                                         .updateSystem = updateSystem,
                                         .notifier = notifier,
                                         .fileIO = fileIO,
                                         .mainThread = loop});
  loop->post([&updater] { updater.start(); });
  loop->run();
  return 0;
}
