#pragma once

#include "foundation/VISError.h"

class VISAutomationManagerLoginCommandInfo;

// The checks of a parsed login: the four ids first (domain, profile, language, user), then the
// session id and the server URL.
class VISAutomationManagerLoginCommandInfoValidator {
 public:
  explicit VISAutomationManagerLoginCommandInfoValidator(
      const VISAutomationManagerLoginCommandInfo* command);

  [[nodiscard]] bool validate(VISError* error = nullptr) const;
  [[nodiscard]] static bool validateNumbers(const VISAutomationManagerLoginCommandInfo* command,
                                            VISError* error = nullptr);
  [[nodiscard]] static bool validateStrings(const VISAutomationManagerLoginCommandInfo* command,
                                            VISError* error = nullptr);

 private:
  const VISAutomationManagerLoginCommandInfo* command_;
};
