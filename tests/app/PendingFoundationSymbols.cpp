// Weak stand-ins for foundation functions that are not in the library yet; the library's own
// definitions take precedence as soon as they exist.
#include <cctype>

#include "foundation/VISErrors.h"
#include "foundation/VISSecretMasking.h"

// Returns true even when there is no error object to fill.
__attribute__((weak)) bool VISErrors::setError(VISError* error, long code,
                                               const std::string& description) {
  if (error) *error = createError(code, description);
  return true;
}
__attribute__((weak)) VISError VISErrors::createError(long code, const std::string& description) {
  return VISError::make(VISError::kAgentDomain, code, description);
}
__attribute__((weak)) bool VISErrors::setNilError(VISError* error) {
  if (error) *error = VISError{};
  return true;
}
__attribute__((weak)) std::string VISSecretMasking::maskSessionId(const std::string& sessionId) {
  // Keeps at most four characters and never more than half: "abcdef" becomes "abc****", and an
  // empty id becomes "****".
  return sessionId.substr(0, std::min<std::size_t>(4, sessionId.size() / 2)) + "****";
}
// Searches a lower-case copy and edits the result, so both strings must keep the same length for
// the offsets to fit.
__attribute__((weak)) std::string VISSecretMasking::maskSessionIdInURI(const std::string& uri) {
  std::string lower = uri;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string result = uri;
  for (std::size_t at = lower.find("sessionid="); at != std::string::npos;
       at = lower.find("sessionid=", at + 1)) {
    // The name counts only right after ? or &, so "mysessionid=" is left alone.
    if (at == 0 || (lower[at - 1] != '?' && lower[at - 1] != '&')) continue;
    std::size_t start = at + 10;
    std::size_t end = lower.find('&', start);
    if (end == std::string::npos) end = lower.size();
    std::string masked = maskSessionId(result.substr(start, end - start));
    result = result.substr(0, start) + masked + result.substr(end);
    // The stars match the mask's length, which keeps the copy aligned when a later parameter is
    // masked.
    lower = lower.substr(0, start) + std::string(masked.size(), '*') + lower.substr(end);
  }
  return result;
}
