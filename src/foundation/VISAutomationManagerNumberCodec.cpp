#include "foundation/VISAutomationManagerNumberCodec.h"

#include <algorithm>

#include "foundation/VISErrors.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISStringHelpers.h"

namespace {

bool isScalarValue(long value) {
  return value >= 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
}

// Reverses the code points and shifts each by `offset`; false when a result is no character.
bool shiftReversed(const std::u32string& codePoints, long offset, std::string* into) {
  std::u32string shifted(codePoints.rbegin(), codePoints.rend());
  for (char32_t& c : shifted) {
    long value = static_cast<long>(c) + offset;
    if (!isScalarValue(value)) return false;
    c = static_cast<char32_t>(value);
  }
  *into = VISStringHelpers::encodeUTF8(shifted);
  return true;
}

}  // namespace

bool VISAutomationManagerNumberCodec::encode(const std::string& text, std::string* into,
                                             VISError* error) {
  if (text.empty()) {
    return VISErrors::fail(error, VISErrorMissingValue, "value must be set");
  }
  std::u32string codePoints;
  std::string scrambled;
  if (!VISStringHelpers::decodeUTF8(text, &codePoints) ||
      !shiftReversed(codePoints, static_cast<long>(kAutomationManagerEncodeOffset), &scrambled)) {
    return VISErrors::fail(error, VISErrorInvalidValue, "Not a valid text to encode: " + text);
  }
  VISPointerHelpers::set(into, std::move(scrambled));
  return true;
}

bool VISAutomationManagerNumberCodec::encode(const VISNumber& number, std::string* into,
                                             VISError* error) {
  return encode(number.text(), into, error);
}

bool VISAutomationManagerNumberCodec::decodeText(const std::string& text, std::string* into,
                                                 VISError* error) {
  if (text.empty()) {
    return VISErrors::fail(error, VISErrorMissingValue, "value must be set");
  }
  std::u32string codePoints;
  std::string plain;
  if (!VISStringHelpers::decodeUTF8(text, &codePoints) ||
      !shiftReversed(codePoints, -static_cast<long>(kAutomationManagerEncodeOffset), &plain)) {
    return VISErrors::fail(error, VISErrorInvalidValue,
                           "Not a valid Automation Manager number: " + text);
  }
  VISPointerHelpers::set(into, std::move(plain));
  return true;
}

bool VISAutomationManagerNumberCodec::decode(const std::string& text, VISNumber* into,
                                             VISError* error) {
  VISPointerHelpers::set(into, VISNumber());
  std::string plain;
  if (!decodeText(text, &plain, error)) return false;
  std::optional<VISNumber> number = VISNumber::parse(plain);
  if (!number) {
    return VISErrors::fail(error, VISErrorInvalidValue,
                           "Not a valid Automation Manager number: " + text);
  }
  VISPointerHelpers::set(into, *number);
  return true;
}
