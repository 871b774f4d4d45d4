#pragma once

#include <optional>
#include <string>

#include "foundation/VISError.h"

// Turns an HTTP status into the error the Automation Manager client reports.
class VISHTTPOrviaStatusHelper {
 public:
  // None for none; else code = status, text "HTTP <status> - <Reason Phrase>" (403: Forbidden).
  static std::optional<VISError> createErrorFor(std::optional<long> status);
  // The reason phrase of a status with every word capitalised; "Unknown" for unknown codes.
  static std::string reasonPhrase(long status);
};
