#include "foundation/VISStringHelpers.h"

#include <glib.h>

#include <vector>

namespace {

// Letters, marks and numbers of any script (the Unicode categories L*, M* and N*), decided by
// GLib's copy of the Unicode character database.
bool isAlphanumeric(char32_t c) {
  switch (g_unichar_type(static_cast<gunichar>(c))) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool isASCIIAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The value of "\uXXXX" at `pos`, or -1.
long unicodeEscapeAt(const std::string& text, std::size_t pos) {
  if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
  long value = 0;
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    int digit = VISStringHelpers::hexDigitValue(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

}  // namespace

bool VISStringHelpers::isValidUTF8(const std::string& text) {
  // GLib's check ends at a NUL byte: each run between two of them is checked on its own.
  std::size_t start = 0;
  for (;;) {
    std::size_t nul = text.find('\0', start);
    std::size_t end = nul == std::string::npos ? text.size() : nul;
    if (!g_utf8_validate_len(text.data() + start, end - start, nullptr)) return false;
    if (nul == std::string::npos) return true;
    start = nul + 1;
  }
}

bool VISStringHelpers::decodeUTF8(const std::string& text, std::u32string* codePoints) {
  if (!isValidUTF8(text)) return false;
  if (!codePoints) return true;
  std::u32string result;
  const char* end = text.data() + text.size();
  for (const char* at = text.data(); at < end; at = g_utf8_next_char(at)) {
    result.push_back(static_cast<char32_t>(g_utf8_get_char(at)));
  }
  *codePoints = std::move(result);
  return true;
}

int VISStringHelpers::hexDigitValue(char c) {
  return g_ascii_xdigit_value(c);
}

char VISStringHelpers::hexDigit(unsigned value, bool lowercase) {
  return (lowercase ? "0123456789abcdef" : "0123456789ABCDEF")[value & 0x0F];
}

std::string VISStringHelpers::percentDecodeKeepingBrokenEscapes(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hexDigitValue(text[i + 1]);
      int low = hexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        result += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    result += text[i];
  }
  return result;
}

std::optional<std::string> VISStringHelpers::percentDecode(const std::string& text) {
  for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 3)) {
    if (at + 2 >= text.size() || hexDigitValue(text[at + 1]) < 0 ||
        hexDigitValue(text[at + 2]) < 0) {
      return std::nullopt;
    }
  }
  return percentDecodeKeepingBrokenEscapes(text);
}

void VISStringHelpers::appendUTF8(char32_t c, std::string* text) {
  if (c < 0x80) {
    text->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    text->push_back(static_cast<char>(0xC0 | (c >> 6)));
    text->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    text->push_back(static_cast<char>(0xE0 | (c >> 12)));
    text->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    text->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    text->push_back(static_cast<char>(0xF0 | (c >> 18)));
    text->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    text->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    text->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string VISStringHelpers::encodeUTF8(const std::u32string& codePoints) {
  std::string text;
  for (char32_t c : codePoints) appendUTF8(c, &text);
  return text;
}

std::string VISStringHelpers::toLower(const std::string& text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string VISStringHelpers::replaceAll(const std::string& text, const std::string& from,
                                         const std::string& to) {
  if (from.empty()) return text;
  std::string result;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    result.append(text, start, at - start);
    result += to;
    start = at + from.size();
  }
  result.append(text, start, std::string::npos);
  return result;
}

std::string VISStringHelpers::trim(const std::string& text) {
  const char* blanks = " \t\r\n\f\v";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return "";
  std::size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool VISStringHelpers::isRelativeURL(const std::string& text) {
  // "^[A-Za-z0-9]+://" followed by anything, checked by hand: the standard library's regex
  // recurses once per character of ".*" and overflows the stack on long texts.
  std::size_t i = 0;
  while (i < text.size() && isASCIIAlphanumeric(text[i])) ++i;
  return i == 0 || text.compare(i, 3, "://") != 0;
}

std::string VISStringHelpers::centerString(const std::string& text, std::optional<long> width) {
  if (!width || *width < 0) return text;
  std::u32string codePoints;
  // Text that is no valid UTF-8 is measured in bytes.
  bool utf8 = decodeUTF8(text, &codePoints);
  const std::size_t length = utf8 ? codePoints.size() : text.size();
  const std::size_t target = static_cast<std::size_t>(*width);
  if (target < length) {
    return utf8 ? encodeUTF8(codePoints.substr(0, target)) : text.substr(0, target);
  }
  const std::size_t free = target - length;
  return std::string(free / 2, ' ') + text + std::string(free - free / 2, ' ');
}

std::string VISStringHelpers::URLEncode(const std::string& text) {
  std::u32string codePoints;
  std::string result;
  auto percent = [&](const std::string& bytes) {
    for (unsigned char byte : bytes) {
      result += '%';
      result += hexDigit(byte >> 4);
      result += hexDigit(byte);
    }
  };
  if (!decodeUTF8(text, &codePoints)) {
    // Bytes that are no text cannot be letters: every one is encoded except the safe ASCII.
    for (char c : text) {
      unsigned char byte = static_cast<unsigned char>(c);
      if (byte < 0x80 &&
          (isAlphanumeric(byte) || std::string("-._~/?").find(c) != std::string::npos)) {
        result += c;
      } else {
        percent(std::string(1, c));
      }
    }
    return result;
  }
  for (char32_t c : codePoints) {
    std::string bytes;
    appendUTF8(c, &bytes);
    bool safe = isAlphanumeric(c) ||
                (c < 0x80 && std::string("-._~/?").find(static_cast<char>(c)) != std::string::npos);
    if (safe) {
      result += bytes;
    } else {
      percent(bytes);
    }
  }
  return result;
}

std::string VISStringHelpers::unescapeUnicode(const std::string& text) {
  std::string result;
  for (std::size_t i = 0; i < text.size();) {
    long value = unicodeEscapeAt(text, i);
    if (value < 0) {
      result += text[i++];
      continue;
    }
    i += 6;
    if (value >= 0xD800 && value <= 0xDBFF) {
      long low = unicodeEscapeAt(text, i);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        appendUTF8(0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00), &result);
        i += 6;
        continue;
      }
    }
    // A lone surrogate names no character.
    appendUTF8(value >= 0xD800 && value <= 0xDFFF ? 0xFFFD : static_cast<char32_t>(value), &result);
  }
  return result;
}

std::string VISStringHelpers::unescapeControlCharacters(const std::string& text) {
  return replaceAll(replaceAll(replaceAll(text, "\\n", "\n"), "\\r", "\r"), "\\t", "\t");
}

std::vector<std::string> VISStringHelpers::componentsSeparatedByFirstOccurrenceOfString(
    const std::string& text, const std::string& separator) {
  std::size_t pos = separator.empty() ? std::string::npos : text.find(separator);
  if (pos == std::string::npos) return {text};
  return {text.substr(0, pos), text.substr(pos + separator.size())};
}

std::string VISStringHelpers::stringByAppendingString(const std::string& text,
                                                      const std::string& other,
                                                      std::optional<std::string> separator) {
  if (other.empty()) return text;
  if (text.empty()) return other;
  return text + separator.value_or("") + other;
}

// Both conversions walk the units themselves: GLib's stop at the first NUL, and a NUL is a
// character like any other in a name the server sends.
bool VISStringHelpers::utf16LEToUTF8(const std::string& bytes, std::string* text) {
  if (bytes.size() % 2 != 0) return false;
  auto unit = [&bytes](size_t i) -> char32_t {
    return static_cast<unsigned char>(bytes[2 * i]) |
           (static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  };
  const size_t count = bytes.size() / 2;
  std::string result;
  result.reserve(bytes.size());
  for (size_t i = 0; i < count; ++i) {
    char32_t c = unit(i);
    if (c >= 0xDC00 && c <= 0xDFFF) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= count) return false;
      char32_t low = unit(i + 1);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    }
    appendUTF8(c, &result);
  }
  if (text) *text = std::move(result);
  return true;
}

std::string VISStringHelpers::utf8ToUTF16LE(const std::string& text) {
  std::u32string codePoints;
  if (!decodeUTF8(text, &codePoints)) return {};
  std::string bytes;
  bytes.reserve(codePoints.size() * 2);
  auto put = [&bytes](char32_t u) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>((u >> 8) & 0xFF);
  };
  for (char32_t c : codePoints) {
    if (c < 0x10000) {
      put(c);
    } else {
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return bytes;
}
