#pragma once

#include <map>
#include <optional>
#include <string>

#include "foundation/VISError.h"
#include "foundation/VISNumber.h"

// A URI's query parameters: lower-case name to raw value.
using VISParameterMap = std::map<std::string, std::string>;

// Typed reads from a parameter map. Names are looked up in lower case, so callers may write
// them in any case; error texts show the name as the caller wrote it.
class VISParameterHelpers {
 public:
  // No name: 1000 "The supplied key is nil"; an empty one: 1004 "The key is empty".
  [[nodiscard]] static bool validateKey(const std::optional<std::string>& key,
                                        VISError* error = nullptr);
  // No entry: 1000 "The key: %@ has a nil value"; an empty value: 1004 "The key: %@ has an
  // empty value".
  [[nodiscard]] static bool getStringParameter(const VISParameterMap& parameters,
                                               const std::string& name, std::string* into,
                                               VISError* error = nullptr);
  // A plain decimal number, else 1003 "The key: %@ is not a number".
  [[nodiscard]] static bool getNumberParameter(const VISParameterMap& parameters,
                                               const std::string& name, VISNumber* into,
                                               VISError* error = nullptr);
  // A plain decimal number or one in the Automation Manager number encoding.
  [[nodiscard]] static bool getAutomationManagerNumberParameter(const VISParameterMap& parameters,
                                                                const std::string& name,
                                                                VISNumber* into,
                                                                VISError* error = nullptr);
  [[nodiscard]] static bool getNumberParameter(const VISParameterMap& parameters,
                                               const std::string& name, VISNumber* into,
                                               bool allowAutomationManagerEncoding,
                                               VISError* error = nullptr);
};
