#include "foundation/VISSecretMasking.h"

#include <algorithm>
#include <cctype>

std::string VISSecretMasking::maskSessionId(const std::string& sessionId) {
  if (sessionId.empty()) return sessionId;
  // Short ids would be nearly given away by their first characters.
  if (sessionId.size() < 12) return "****";
  return sessionId.substr(0, 4) + "****";
}

namespace {

bool isSessionIdName(const std::string& name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower == "sessionid";
}

}  // namespace

std::string VISSecretMasking::maskSessionIdInURI(const std::string& uri) {
  std::size_t query = uri.find('?');
  if (query == std::string::npos) return uri;
  std::size_t fragment = uri.find('#', query);
  std::size_t queryEnd = fragment == std::string::npos ? uri.size() : fragment;
  std::string result = uri.substr(0, query + 1);
  std::size_t start = query + 1;
  while (start <= queryEnd) {
    std::size_t amp = uri.find('&', start);
    if (amp == std::string::npos || amp > queryEnd) amp = queryEnd;
    std::string piece = uri.substr(start, amp - start);
    std::size_t eq = piece.find('=');
    if (eq != std::string::npos && isSessionIdName(piece.substr(0, eq))) {
      piece = piece.substr(0, eq + 1) + maskSessionId(piece.substr(eq + 1));
    }
    result += piece;
    if (amp < queryEnd) result += '&';
    start = amp + 1;
  }
  result += uri.substr(queryEnd);
  return result;
}
