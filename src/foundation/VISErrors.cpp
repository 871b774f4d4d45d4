#include "foundation/VISErrors.h"

#include <cstring>

bool VISErrors::setError(VISError* error, long code, const std::string& description) {
  if (error) *error = createError(code, description);
  return true;
}

bool VISErrors::fail(VISError* error, long code, const std::string& description) {
  setError(error, code, description);
  return false;
}

bool VISErrors::failPosix(VISError* error, int number) {
  if (error) *error = VISError::make(VISError::kPosixDomain, number, std::strerror(number));
  return false;
}

VISError VISErrors::createError(long code, const std::string& description) {
  return VISError::make(VISError::kAgentDomain, code, description);
}

bool VISErrors::setNilError(VISError* error) {
  if (error) *error = VISError{};
  return true;
}
