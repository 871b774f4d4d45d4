#include "foundation/VISErrors.h"

bool VISErrors::setError(VISError* error, long code, const std::string& description) {
  if (error) *error = createError(code, description);
  return true;
}

bool VISErrors::fail(VISError* error, long code, const std::string& description) {
  setError(error, code, description);
  return false;
}

VISError VISErrors::createError(long code, const std::string& description) {
  return VISError::make(VISError::kAgentDomain, code, description);
}

bool VISErrors::setNilError(VISError* error) {
  if (error) *error = VISError{};
  return true;
}
