// Weak stand-ins for the error builders while the foundation library does not have them yet;
// the library's own definitions take precedence as soon as they exist.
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
