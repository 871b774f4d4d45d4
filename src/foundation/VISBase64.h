#pragma once

#include <string>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

// Standard Base64 (RFC 4648 alphabet, no line breaks). Text encodings are given by number:
// 4 is UTF-8, 1 is ASCII.
class VISBase64 {
 public:
  static constexpr unsigned long kASCIIEncoding = 1;
  static constexpr unsigned long kUTF8Encoding = 4;
  // UTF-16 little-endian: decoded texts come back as UTF-8.
  static constexpr unsigned long kUTF16LittleEndianEncoding = 0x94000100;
  // The marker the server puts before names it sends in Base64.
  static constexpr const char* kPrefix = "B64ENCODED_";

  // Missing padding is added (length 2 or 3 modulo 4). Fails with 1008 when the text is no
  // Base64 or the bytes are no text in the encoding. `into` is cleared first.
  [[nodiscard]] static bool decode(const std::string& text, unsigned long encoding,
                                   std::string* into, VISError* error = nullptr);
  // Decodes the rest of a text that starts with "B64ENCODED_"; any other text comes back as is.
  [[nodiscard]] static bool decodeIfBase64Prefix(const std::string& text, unsigned long encoding,
                                                 std::string* into, VISError* error = nullptr);
  // The text with the "=" padding a sender left out (2 or 3 characters past a multiple of 4).
  static std::string restorePadding(const std::string& text);
  // The padded Base64 text of the bytes.
  static std::string encode(const VISData& data);
  // The bytes of a padded Base64 text; false for any character outside the alphabet.
  static bool decodeBytes(const std::string& text, VISData* bytes);
};
