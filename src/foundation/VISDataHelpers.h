#pragma once

#include <cstddef>
#include <limits>
#include <string>

#include "foundation/VISTypes.h"

// Hexadecimal dumps of byte buffers for the logs.
class VISDataHelpers {
 public:
  // The first `maximum` bytes as lower-case hexadecimal pairs separated by single blanks.
  static std::string hexadecimalStringUpto(const VISData& data, std::size_t maximum);
  static std::string hexadecimalString(const VISData& data);
};
