#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/VISError.h"

class VISAutomationManagerCommandInfo;
class VISConfigurationManagers;
class VISHTTPOrviaServers;
class VISLocalizationManagers;
class VISLogging;
class VISNotificationManagers;
class VISUpdateManagers;
class VISWebServiceManagers;

// Turns the "AM" path of a URI into a command object. Only the login is a real command; it is
// made by the creator given at construction (the login command lives with the web service).
class VISAutomationManagerCommandFactory {
 public:
  // Kept only to be handed to the login command.
  struct Collaborators {
    std::shared_ptr<VISWebServiceManagers> webServiceManager;
    std::shared_ptr<VISHTTPOrviaServers> orviaServer;
    std::shared_ptr<VISLogging> log;
    std::shared_ptr<VISNotificationManagers> notifier;
    std::shared_ptr<VISConfigurationManagers> configurationManager;
    std::shared_ptr<VISLocalizationManagers> localizer;
    std::shared_ptr<VISUpdateManagers> updater;
  };
  // Makes the login command of the URI text; on failure returns none and sets the error.
  using LoginCreator = std::function<std::shared_ptr<VISAutomationManagerCommandInfo>(
      const std::string& uri, const Collaborators& collaborators, VISError* error)>;

  VISAutomationManagerCommandFactory(Collaborators collaborators, LoginCreator loginCreator);

  // The error out-parameter is required and must be empty on entry: success means no error
  // was set. For an unsupported AM command the base command is handed out with error 1006.
  [[nodiscard]] bool getCommand(const std::string& uri,
                                std::shared_ptr<VISAutomationManagerCommandInfo>* into,
                                VISError* error);

  const Collaborators& collaborators() const { return collaborators_; }

 private:
  Collaborators collaborators_;
  LoginCreator loginCreator_;
};
