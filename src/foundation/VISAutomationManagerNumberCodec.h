#pragma once

#include <string>

#include "foundation/VISError.h"
#include "foundation/VISNumber.h"

// The Automation Manager's number scrambling, shared with the Orvia server: the characters of
// the decimal text in reverse order, each code point raised by kAutomationManagerEncodeOffset.
// Texts are UTF-8.
class VISAutomationManagerNumberCodec {
 public:
  static constexpr char32_t kAutomationManagerEncodeOffset = 17;

  // Empty text fails with 1000 "value must be set"; text that is no UTF-8 with 1002.
  [[nodiscard]] static bool encode(const std::string& text, std::string* into,
                                   VISError* error = nullptr);
  // The number's decimal text, scrambled.
  [[nodiscard]] static bool encode(const VISNumber& number, std::string* into,
                                   VISError* error = nullptr);
  // Empty text fails with 1000 "value must be set"; a text whose unscrambled form is no
  // decimal number with 1002 "Not a valid Automation Manager number: %@". `into` is cleared
  // (set to 0) first.
  [[nodiscard]] static bool decode(const std::string& text, VISNumber* into,
                                   VISError* error = nullptr);
  // The unscrambled text without reading it as a number.
  [[nodiscard]] static bool decodeText(const std::string& text, std::string* into,
                                       VISError* error = nullptr);
};
