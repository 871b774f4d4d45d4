#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/VISError.h"
#include "server/VISOrviaCommunicationsFactory.h"

class VISApplicationWrappers;
class VISConfigurationManagers;
class VISHTTPOrviaServers;
class VISLocalizationManagers;
class VISLogging;
class VISNotificationManagers;
class VISOrviaURIControllers;
class VISSerialQueue;
class VISSystemWrappers;
class VISUpdateManagers;
class VISWebServiceManagers;

// Whether a login may talk to the server of its URL; false with the error when not (the server
// then gets nothing at all).
using VISServerApprovalCheck = std::function<bool(const std::string& serverURL, VISError* error)>;

// The collaborators of the varnorvia commands: the parser is made with them, and its command
// factory hands them to every command it makes (the login). Whether a member may be null:
//   webServiceManager   never: the parser is not made without one
//   log, notifier       may be null: nothing is logged or shown
//   localizer           may be null: the login shows no phrases
//   communications      may be empty: VISAutomationManagerCommunication
//   orviaServer         may be null: only `communications` uses it (a fake needs none)
//   configurationManager, updater
//                       may be null: the login skips the settings or the update check
//   approveServer       may be empty: every server is approved
//   application, system may be null: notification titles without the application's name, no
//                       launch of web addresses
//   orviaURIController  may be null (no window): URIs are not recorded
//   commandQueue        may be null: Automation Manager commands run at once, inline
// Every member has an initializer, so that a designated initializer may leave any out.
struct VISCommandContext {
  std::shared_ptr<VISWebServiceManagers> webServiceManager = nullptr;
  std::shared_ptr<VISLogging> log = nullptr;
  std::shared_ptr<VISNotificationManagers> notifier = nullptr;
  std::shared_ptr<VISLocalizationManagers> localizer = nullptr;
  // What the login talks to the server with.
  VISOrviaCommunicationsFactory communications = nullptr;
  std::shared_ptr<VISHTTPOrviaServers> orviaServer = nullptr;
  std::shared_ptr<VISConfigurationManagers> configurationManager = nullptr;
  std::shared_ptr<VISUpdateManagers> updater = nullptr;
  VISServerApprovalCheck approveServer = nullptr;
  // What the parser's own commands use.
  std::shared_ptr<VISApplicationWrappers> application = nullptr;
  std::shared_ptr<VISSystemWrappers> system = nullptr;
  std::shared_ptr<VISOrviaURIControllers> orviaURIController = nullptr;
  // Automation Manager commands (the login) talk to the server: they run here, one after
  // another in the order their URIs came, so the main loop stays free.
  std::shared_ptr<VISSerialQueue> commandQueue = nullptr;
};
