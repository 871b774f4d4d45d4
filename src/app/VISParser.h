#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/VISAutomationManagerCommandFactory.h"
#include "app/VISURLEventReply.h"
#include "foundation/VISError.h"

// Receives every varnorvia URI (URL event, command line, Installer), records it for support
// mode and runs the command its path names. Runs on the main thread; a command that waits for
// the server is executed on the command queue.
class VISParser {
 public:
  static constexpr int32_t kReplyURIIsNil = 20000;
  static constexpr int32_t kReplyURINotParsable = 20001;

  using Operation = std::function<void(VISParser&, const std::string& uri)>;

  // None without a web service manager (error 1000 "Parse cannot be initialised with nil").
  static std::shared_ptr<VISParser> create(
      VISCommandContext context, VISAutomationManagerCommandFactory::LoginCreator loginCreator = {},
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

  VISParser(VISCommandContext context,
            VISAutomationManagerCommandFactory::LoginCreator loginCreator);

 private:
  void logLine(const std::string& message, long indentation) const;

  VISCommandContext context_;
  std::unique_ptr<VISAutomationManagerCommandFactory> commandFactory_;
  std::map<std::string, Operation> preParseCommandsMapping_;
};
