// Weak stand-ins for foundation functions that are not in the library yet; the library's own
// definitions take precedence as soon as they exist.
#include "foundation/VISErrors.h"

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

#include "json/VISSerializable.h"

__attribute__((weak)) VISClassRegistry& VISClassRegistry::shared() {
  static VISClassRegistry registry;
  return registry;
}
__attribute__((weak)) void VISClassRegistry::add(const VISClassInfo&) {}
__attribute__((weak)) const VISClassInfo* VISClassRegistry::find(const std::string&) const {
  return nullptr;
}

#include "foundation/VISSecretMasking.h"

__attribute__((weak)) std::string VISSecretMasking::maskSessionId(const std::string& sessionId) {
  return sessionId.substr(0, 4) + "****";
}
__attribute__((weak)) std::string VISSecretMasking::maskSessionIdInURI(const std::string& uri) {
  return uri;
}

#include <cctype>

#include "foundation/VISNumber.h"

__attribute__((weak)) std::string VISNumber::text() const {
  if (isInteger()) return std::to_string(int64Value());
  std::string value = std::to_string(doubleValue());
  while (value.size() > 1 && value.back() == '0') value.pop_back();
  if (!value.empty() && value.back() == '.') value.pop_back();
  return value;
}
__attribute__((weak)) std::optional<VISNumber> VISNumber::parse(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t used = 0;
  try {
    if (text.find_first_of(".eE") == std::string::npos) {
      long long value = std::stoll(text, &used);
      if (used == text.size() && !std::isspace(static_cast<unsigned char>(text[0]))) {
        return VISNumber(static_cast<int64_t>(value));
      }
      return std::nullopt;
    }
    double value = std::stod(text, &used);
    if (used == text.size() && !std::isspace(static_cast<unsigned char>(text[0]))) {
      return VISNumber(value);
    }
  } catch (const std::exception&) {
  }
  return std::nullopt;
}
