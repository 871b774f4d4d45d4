#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/VISCommandContext.h"
#include "foundation/VISError.h"

class VISAutomationManagerCommandInfo;

// Turns the "AM" path of a URI into a command object. Only the login is a real command; it is
// made by the creator given at construction (the login command lives with the web service).
class VISAutomationManagerCommandFactory {
 public:
  // Makes the login command of the URI text; on failure returns none and sets the error.
  using LoginCreator = std::function<std::shared_ptr<VISAutomationManagerCommandInfo>(
      const std::string& uri, const VISCommandContext& context, VISError* error)>;

  // The context is kept only to be handed to the login command.
  VISAutomationManagerCommandFactory(VISCommandContext context, LoginCreator loginCreator);

  // The error out-parameter is required and must be empty on entry: success means no error
  // was set. For an unsupported AM command the base command is handed out with error 1006.
  [[nodiscard]] bool getCommand(const std::string& uri,
                                std::shared_ptr<VISAutomationManagerCommandInfo>* into,
                                VISError* error);

  const VISCommandContext& context() const { return context_; }

 private:
  VISCommandContext context_;
  LoginCreator loginCreator_;
};
