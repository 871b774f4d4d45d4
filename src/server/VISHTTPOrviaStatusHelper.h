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
  // A call that may well go through when made again: no answer at all, a transport failure
  // that passes (connection refused or dropped, empty reply, time-out, name lookup) or a 5xx
  // status. A cancelled call, a refused certificate or a malformed URL are not.
  static bool isTransient(const VISError& error);
};
