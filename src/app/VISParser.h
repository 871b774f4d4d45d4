#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/VISAutomationManagerCommandFactory.h"
#include "app/VISURLEventReply.h"
#include "foundation/VISError.h"

class VISApplicationWrappers;
class VISSerialQueue;
class VISOrviaURIControllers;
class VISSystemWrappers;

// Receives every varnorvia URI (URL event, command line, Installer), records it for support
// mode and runs the command its path names. Runs on the main thread; a command that waits for
// the server is executed on the command queue.
class VISParser {
 public:
  static constexpr int32_t kReplyURIIsNil = 20000;
  static constexpr int32_t kReplyURINotParsable = 20001;

  struct Collaborators {
    std::shared_ptr<VISWebServiceManagers> webServiceManager;
    std::shared_ptr<VISHTTPOrviaServers> orviaServer;
    std::shared_ptr<VISLogging> log;
    std::shared_ptr<VISNotificationManagers> notifier;
    std::shared_ptr<VISConfigurationManagers> configurationManager;
    std::shared_ptr<VISLocalizationManagers> localizer;
    std::shared_ptr<VISApplicationWrappers> application;
    std::shared_ptr<VISUpdateManagers> updater;
    std::shared_ptr<VISSystemWrappers> system;
    std::shared_ptr<VISOrviaURIControllers> orviaURIController;  // may be null (no window)
    // Automation Manager commands (the login) talk to the server: they run here, one after
    // another in the order their URIs came, so the main loop stays free. None: at once, inline.
    std::shared_ptr<VISSerialQueue> commandQueue;
  };
  using Operation = std::function<void(VISParser&, const std::string& uri)>;

  // None without a web service manager (error 1000 "Parse cannot be initialised with nil").
  static std::shared_ptr<VISParser> create(
      Collaborators collaborators,
      VISAutomationManagerCommandFactory::LoginCreator loginCreator = {},
      VISError* error = nullptr);

  // The URL event: the text of its direct object (none when it has none).
  void handleGetURLEvent(const std::optional<std::string>& uri, VISURLEventReply* reply);
  [[nodiscard]] bool parse(const std::string& uri, VISError* error = nullptr);

  void processAutomationManagerCommand(const std::string& uri);
  void processLaunch(const std::string& uri);
  void processQuickTest();
  void processInstallCompleted();

  static void updateReplyEvent(VISURLEventReply* reply, int32_t code,
                               const std::string& description);

  // The pre-parse table; a key mapped to an empty operation is known but unsupported.
  std::map<std::string, Operation>& preParseCommandsMapping() { return preParseCommandsMapping_; }
  VISAutomationManagerCommandFactory& commandFactory() { return *commandFactory_; }

  VISParser(Collaborators collaborators,
            VISAutomationManagerCommandFactory::LoginCreator loginCreator);

 private:
  void logLine(const std::string& message, long indentation) const;

  Collaborators collaborators_;
  std::unique_ptr<VISAutomationManagerCommandFactory> commandFactory_;
  std::map<std::string, Operation> preParseCommandsMapping_;
};
