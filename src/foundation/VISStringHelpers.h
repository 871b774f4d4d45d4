#pragma once

#include <optional>
#include <string>
#include <vector>

// Stateless helpers on UTF-8 texts; the receiver text is the first argument. Lengths and
// widths count Unicode code points, not bytes.
class VISStringHelpers {
 public:
  // False when the whole text is "<ASCII letters and digits>://...", true otherwise.
  static bool isRelativeURL(const std::string& text);
  // Centred with blanks in `width` (the left side gets the smaller half); cut to the first
  // `width` characters when longer; unchanged for no width or a negative one.
  static std::string centerString(const std::string& text, std::optional<long> width);
  // Percent-encodes every character except letters, marks and digits of any script and -._~/?
  static std::string URLEncode(const std::string& text);
  // Replaces every \uXXXX escape by the character it names (surrogate pairs are joined).
  static std::string unescapeUnicode(const std::string& text);
  // Replaces the two-character sequences \n, \r and \t, in that order.
  static std::string unescapeControlCharacters(const std::string& text);
  // The part before the first separator and everything after it; the text alone when the
  // separator does not occur.
  static std::vector<std::string> componentsSeparatedByFirstOccurrenceOfString(
      const std::string& text, const std::string& separator);
  static std::string stringByAppendingString(const std::string& text, const std::string& other,
                                             std::optional<std::string> separator);

  // True for UTF-8 text; NUL bytes are characters like any other.
  static bool isValidUTF8(const std::string& text);
  // The code points of a UTF-8 text; false (and `codePoints` unchanged) for any other bytes.
  static bool decodeUTF8(const std::string& text, std::u32string* codePoints);
  static std::string encodeUTF8(const std::u32string& codePoints);
  static void appendUTF8(char32_t codePoint, std::string* text);
  static std::string toLower(const std::string& text);
  static std::string trim(const std::string& text);
  // Every occurrence of `from` replaced by `to`, left to right; an empty `from` changes nothing.
  static std::string replaceAll(const std::string& text, const std::string& from,
                                const std::string& to);
  // 0 to 15 for a hexadecimal digit of either case, -1 for any other character.
  static int hexDigitValue(char c);
  // The digit of 0 to 15: "0".."9", then "A".."F" ("a".."f" with `lowercase`).
  static char hexDigit(unsigned value, bool lowercase = false);
  // Every "%XX" replaced by its byte; none when a "%" is not followed by two hexadecimal digits.
  static std::optional<std::string> percentDecode(const std::string& text);
  // The same, but a "%" that starts no escape stays as it is.
  static std::string percentDecodeKeepingBrokenEscapes(const std::string& text);
  // UTF-16 little-endian bytes (no byte-order mark) as UTF-8 text; false for an odd number of
  // bytes or an unpaired surrogate. `text` is left unchanged on failure.
  static bool utf16LEToUTF8(const std::string& bytes, std::string* text);
  // The UTF-16 little-endian bytes of a UTF-8 text; empty for a text that is no UTF-8.
  static std::string utf8ToUTF16LE(const std::string& text);
};
