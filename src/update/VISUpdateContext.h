#pragma once

#include <memory>

#include "server/VISOrviaCommunicationsFactory.h"

class VISApplicationWrappers;
class VISConfigurationManagers;
class VISFileIOWrappers;
class VISLogging;
class VISNotificationManagers;
class VISSystemWrappers;

// The collaborators of the update check at login. Whether a member may be null:
//   orviaServer           may be null: only `communications` uses it (a fake needs none)
//   application           never: the agent's version, bundle and downloads folder
//   configurationManager  may be null: the server's settings are not read, so it names no
//                         version and nothing is updated
//   fileIO, system        never
//   log                   may be null: nothing is logged
//   notifier              may be null: nothing is shown
//   communications        may be empty: the clients are VISAutomationManagerCommunication
// Every member has an initializer, so that a designated initializer may leave any out.
struct VISUpdateContext {
  std::shared_ptr<VISHTTPOrviaServers> orviaServer{};
  std::shared_ptr<VISApplicationWrappers> application{};
  std::shared_ptr<VISConfigurationManagers> configurationManager{};
  std::shared_ptr<VISFileIOWrappers> fileIO{};
  std::shared_ptr<VISLogging> log{};
  std::shared_ptr<VISNotificationManagers> notifier{};
  std::shared_ptr<VISSystemWrappers> system{};
  // The session's Automation Manager client, made for each check.
  VISOrviaCommunicationsFactory communications{};
};
