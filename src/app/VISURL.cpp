#include "app/VISURL.h"

#include <cctype>
#include <cstring>

namespace {

bool isAllowed(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr && c != '\0';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool validEscapes(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '%') continue;
    if (at + 2 >= text.size()) return false;
    if (hexValue(text[at + 1]) < 0 || hexValue(text[at + 2]) < 0) return false;
    at += 2;
  }
  return true;
}

bool validUTF8(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    std::size_t length = c < 0x80           ? 1
                         : (c >> 5) == 0x6  ? 2
                         : (c >> 4) == 0xE  ? 3
                         : (c >> 3) == 0x1E ? 4
                                            : 0;
    if (length == 0 || at + length > text.size()) return false;
    unsigned long cp = length == 1   ? c
                       : length == 2 ? (c & 0x1F)
                       : length == 3 ? (c & 0x0F)
                                     : (c & 0x07);
    for (std::size_t i = 1; i < length; ++i) {
      unsigned char next = static_cast<unsigned char>(text[at + i]);
      if ((next >> 6) != 0x2) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    static const unsigned long kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

// The scheme's length when the text starts with one ("name:" before any "/", "?" or "#").
std::size_t schemeLength(const std::string& text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
  for (std::size_t at = 1; at < text.size(); ++at) {
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == ':') return at;
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

}  // namespace

std::optional<std::string> VISURL::percentDecode(const std::string& text) {
  if (!validEscapes(text)) return std::nullopt;
  std::string result;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '%') {
      result += static_cast<char>(hexValue(text[at + 1]) * 16 + hexValue(text[at + 2]));
      at += 2;
    } else {
      result += text[at];
    }
  }
  if (!validUTF8(result)) return std::nullopt;
  return result;
}

std::optional<VISURL> VISURL::parse(const std::string& text) {
  if (text.empty() || !validEscapes(text)) return std::nullopt;
  for (unsigned char c : text) {
    if (!isAllowed(c)) return std::nullopt;
  }
  VISURL url;
  url.text_ = text;
  std::string rest = text;
  if (std::size_t length = schemeLength(text)) {
    url.scheme_ = text.substr(0, length);
    rest = text.substr(length + 1);
  }
  if (std::size_t hash = rest.find('#'); hash != std::string::npos) rest.erase(hash);
  if (std::size_t question = rest.find('?'); question != std::string::npos) {
    url.query_ = rest.substr(question + 1);
    rest.erase(question);
  }
  if (rest.rfind("//", 0) == 0) {
    std::size_t slash = rest.find('/', 2);
    std::string authority =
        rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    if (std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    if (std::size_t colon = authority.rfind(':');
        colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
      authority.erase(colon);
    }
    url.host_ = authority;
  }
  url.path_ = rest;
  if (!rest.empty() && rest[0] == '/') url.pathComponents_.push_back("/");
  std::size_t start = 0;
  while (start <= rest.size()) {
    std::size_t slash = rest.find('/', start);
    std::string segment =
        rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (!segment.empty()) url.pathComponents_.push_back(percentDecode(segment).value_or(segment));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return url;
}
