#pragma once

#include <optional>
#include <string>

#include "json/VISSerializable.h"

// The date form of JSON date members: "yyyy-MM-dd'T'HH:mm:ssZZZZZ" in UTC with the POSIX
// locale, e.g. "2026-03-05T13:07:09Z". Fractions of seconds are dropped when writing.
class VISUTCDateFormatter {
 public:
  std::string stringFromDate(const VISDate& date) const;
  // Accepts "Z" or a "+hh:mm" / "-hh:mm" offset; none for any other text.
  std::optional<VISDate> dateFromString(const std::string& text) const;
};
