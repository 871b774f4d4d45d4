#include "app/VISAutomationManagerCommandInfo.h"

#include <utility>

#include "foundation/VISErrors.h"

VISAutomationManagerCommandInfo::VISAutomationManagerCommandInfo(std::string command,
                                                                 std::shared_ptr<VISLogging> log)
    : command_(std::move(command)), log_(std::move(log)) {}

bool VISAutomationManagerCommandInfo::execute(VISError* error) {
  return VISErrors::fail(error, VISErrorBadRequest, "Unsupported command: " + command_);
}
