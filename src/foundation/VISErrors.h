#pragma once

#include <string>

#include "foundation/VISError.h"

// Builds the agent's error values. setError returns true so callers can write
// `VISErrors::setError(error, 1000, "..."); return false;` in one pattern.
class VISErrors {
 public:
  static bool setError(VISError* error, long code, const std::string& description);
  static VISError createError(long code, const std::string& description);
  static bool setNilError(VISError* error);
};
