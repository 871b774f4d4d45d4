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
