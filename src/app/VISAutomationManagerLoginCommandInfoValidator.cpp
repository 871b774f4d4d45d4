#include "app/VISAutomationManagerLoginCommandInfoValidator.h"

#include <cstdint>

#include "app/VISAutomationManagerLoginCommandInfo.h"
#include "foundation/VISErrors.h"

VISAutomationManagerLoginCommandInfoValidator::VISAutomationManagerLoginCommandInfoValidator(
    const VISAutomationManagerLoginCommandInfo* command)
    : command_(command) {}

bool VISAutomationManagerLoginCommandInfoValidator::validate(VISError* error) const {
  if (!command_) {
    return VISErrors::fail(error, VISErrorMissingValue, "Validation object was missing");
  }
  return validateNumbers(command_, error) && validateStrings(command_, error);
}

bool VISAutomationManagerLoginCommandInfoValidator::validateNumbers(
    const VISAutomationManagerLoginCommandInfo* command, VISError* error) {
  const std::pair<long, const char*> checks[] = {
      {command->domainId_, "domainId must be 1 or greater"},
      {command->domainProfileId_, "domainProfileId must be 1 or greater"},
      {command->languageId_, "languageId must be 1 or greater"},
      {command->userId_, "userId must be 1 or greater"},
  };
  for (const auto& [value, message] : checks) {
    // Compared as a 32-bit integer, as the server stores the ids.
    if (static_cast<int32_t>(value) <= 0) {
      return VISErrors::fail(error, VISErrorInvalidValue, message);
    }
  }
  return true;
}

bool VISAutomationManagerLoginCommandInfoValidator::validateStrings(
    const VISAutomationManagerLoginCommandInfo* command, VISError* error) {
  if (!command->sessionId_) {
    return VISErrors::fail(error, VISErrorMissingValue, "sessionId must have a value");
  }
  if (command->sessionId_->empty()) {
    return VISErrors::fail(error, VISErrorEmptyValue, "sessionId must have a value");
  }
  if (!command->URL_) {
    return VISErrors::fail(error, VISErrorMissingValue, "url must have a value");
  }
  return true;
}
