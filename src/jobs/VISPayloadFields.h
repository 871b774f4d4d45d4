#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "foundation/VISNumber.h"

// Comparison, hashing and text of the optional identifying fields of the payloads.
class VISPayloadFields {
 public:
  static bool equal(const std::optional<VISNumber>& a, const std::optional<VISNumber>& b) {
    return a.has_value() == b.has_value() && (!a || *a == *b);
  }
  static bool equal(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a == b;
  }
  // Numbers equal by value hash alike (2 and 2.0).
  static std::size_t hash(const std::optional<VISNumber>& value) {
    return value ? std::hash<double>()(value->doubleValue()) : 0;
  }
  static std::size_t hash(const std::optional<std::string>& value) {
    return value ? std::hash<std::string>()(*value) : 0;
  }
  // "absent or less than `minimum`".
  static bool below(const std::optional<VISNumber>& value, double minimum) {
    return !value || value->doubleValue() < minimum;
  }
  static std::string text(const std::optional<VISNumber>& value) {
    return value ? value->text() : "(null)";
  }
  static std::string text(const std::optional<std::string>& value) {
    return value.value_or("(null)");
  }
  // A path is relative unless it begins with a scheme followed by "://".
  static bool isRelativeURL(const std::string& path);
};
