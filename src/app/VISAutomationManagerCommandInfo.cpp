#include "app/VISAutomationManagerCommandInfo.h"

#include <utility>

#include "foundation/VISErrors.h"

VISAutomationManagerCommandInfo::VISAutomationManagerCommandInfo(std::string command,
                                                                 std::shared_ptr<VISLogging> log)
    : command_(std::move(command)), log_(std::move(log)) {}

bool VISAutomationManagerCommandInfo::execute(VISError* error) {
  VISErrors::setError(error, 1005, "Unsupported command: " + command_);
  return false;
}
