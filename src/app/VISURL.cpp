#include "app/VISURL.h"

#include <cctype>
#include <cstring>

#include "foundation/VISStringHelpers.h"

namespace {

bool isAllowed(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::strchr("-._~:/?#[]@!$&'()*+,;=%", c) != nullptr && c != '\0';
}

bool validEscapes(const std::string& text) {
  return VISStringHelpers::percentDecode(text).has_value();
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
  std::optional<std::string> result = VISStringHelpers::percentDecode(text);
  if (!result || !VISStringHelpers::isValidUTF8(*result)) return std::nullopt;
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
