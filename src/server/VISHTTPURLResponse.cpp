/*
 * Keeps one answer's status, header fields and URL, and derives file names from them.
 * suggestedFilename takes the Content-Disposition value through parameters, trim and unquote;
 * lastPathComponent works on the URL alone. Both hand percent-escapes to VISStringHelpers only
 * after the splitting is done.
 */
#include "server/VISHTTPURLResponse.h"

#include <strings.h>

#include <cctype>

#include "foundation/VISStringHelpers.h"

namespace {

std::string trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// Splits a header value at ";" outside quoted strings.
std::vector<std::string> parameters(const std::string& value) {
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    // A backslash in quotes takes the next character along, so \" does not end the string. Both
    // stay in the part for unquote to resolve.
    if (quoted && c == '\\' && i + 1 < value.size()) {
      current += c;
      current += value[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) {
      parts.push_back(trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  // The last part has no ";" behind it; an empty value still yields one empty part.
  parts.push_back(trim(current));
  return parts;
}

std::string unquote(const std::string& text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return text;
  std::string result;
  for (size_t i = 1; i + 1 < text.size(); ++i) {
    if (text[i] == '\\' && i + 2 < text.size()) ++i;
    result += text[i];
  }
  return result;
}

}  // namespace

VISHTTPURLResponse::VISHTTPURLResponse(long statusCode,
                                       std::vector<std::pair<std::string, std::string>> headers,
                                       std::string URL)
    : statusCode_(statusCode), headers_(std::move(headers)), URL_(std::move(URL)) {}

std::optional<std::string> VISHTTPURLResponse::valueForHeader(const std::string& name) const {
  std::optional<std::string> found;
  for (const auto& [key, value] : headers_) {
    // No early return: of repeated fields the last one wins.
    if (strcasecmp(key.c_str(), name.c_str()) == 0) found = value;
  }
  return found;
}

std::optional<std::string> VISHTTPURLResponse::suggestedFilename() const {
  auto disposition = valueForHeader("Content-Disposition");
  if (!disposition) return std::nullopt;
  std::optional<std::string> plain;
  for (const auto& part : parameters(*disposition)) {
    size_t equals = part.find('=');
    if (equals == std::string::npos) continue;
    std::string name = trim(part.substr(0, equals));
    std::string value = trim(part.substr(equals + 1));
    if (strcasecmp(name.c_str(), "filename*") == 0) {
      // RFC 5987: charset'language'percent-encoded
      size_t first = value.find('\'');
      size_t second = first == std::string::npos ? first : value.find('\'', first + 1);
      // Returns at once, so this form beats a plain filename on either side of it:
      // UTF-8'en'a%20b.txt gives "a b.txt". With fewer than two apostrophes the part is skipped.
      if (second != std::string::npos)
        return VISStringHelpers::percentDecodeKeepingBrokenEscapes(value.substr(second + 1));
    } else if (strcasecmp(name.c_str(), "filename") == 0) {
      plain = unquote(value);
    }
  }
  if (plain && plain->empty()) return std::nullopt;
  return plain;
}

std::string VISHTTPURLResponse::lastPathComponent() const {
  std::string path = URL_;
  size_t scheme = path.find("://");
  if (scheme != std::string::npos) {
    size_t slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? "" : path.substr(slash);
  }
  // Cut before the search for the last "/", since a query may hold one: "/a/b.pdf?x=/c" gives
  // "b.pdf".
  size_t cut = path.find_first_of("?#");
  if (cut != std::string::npos) path.resize(cut);
  while (!path.empty() && path.back() == '/') path.pop_back();
  size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  return VISStringHelpers::percentDecodeKeepingBrokenEscapes(last);
}
