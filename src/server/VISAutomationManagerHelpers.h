#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "foundation/VISError.h"

// The Automation Manager's number scramble (shared with the e-mail template's attachment ids)
// and its time-zone text.
class VISAutomationManagerHelpers {
 public:
  // Characters reversed, each raised by the shared offset. Empty fails with 1000
  // "value must be set".
  [[nodiscard]] static bool encode(const std::optional<std::string>& value, std::string* into,
                                   VISError* error = nullptr);
  // The reverse, parsed as a decimal number; 1000 for empty, 1002 "Not a valid Automation
  // Manager number: %@" for text that does not decode. `into` is cleared first.
  [[nodiscard]] static bool decode(const std::optional<std::string>& value, long* into,
                                   VISError* error = nullptr);
  // "GMT+05:30" for the zone's offset now; "GMT+00:00" for none. The zone is an IANA name
  // ("Asia/Kolkata"); timeZoneOffsetFor(seconds) formats a known offset.
  static std::string timeZoneOffsetFor(const std::optional<std::string>& timeZone);
  static std::string timeZoneOffsetForSeconds(long offsetSeconds);
  // The system time zone's current offset.
  static std::string systemTimeZoneOffset();
};
