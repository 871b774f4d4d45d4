#include "foundation/VISDataHelpers.h"

#include "foundation/VISStringHelpers.h"

std::string VISDataHelpers::hexadecimalStringUpto(const VISData& data, std::size_t maximum) {
  std::string text;
  const std::size_t count = data.size() < maximum ? data.size() : maximum;
  text.reserve(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    unsigned char byte = static_cast<unsigned char>(data[i]);
    if (i > 0) text += ' ';
    text += VISStringHelpers::hexDigit(byte >> 4, true);
    text += VISStringHelpers::hexDigit(byte, true);
  }
  return text;
}

std::string VISDataHelpers::hexadecimalString(const VISData& data) {
  return hexadecimalStringUpto(data, std::numeric_limits<std::size_t>::max());
}
