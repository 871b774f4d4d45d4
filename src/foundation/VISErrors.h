#pragma once

#include <string>

#include "foundation/VISError.h"
#include "foundation/VISErrorCode.h"

// Builds the agent's error values. A failing operation ends with
// `return VISErrors::fail(error, VISErrorMissingValue, "...");`.
class VISErrors {
 public:
  // Sets the error (when asked for one) and returns false.
  static bool fail(VISError* error, long code, const std::string& description);
  // The same for a failed system call: the error keeps errno and its text in the POSIX domain.
  static bool failPosix(VISError* error, int number);
  // Sets the error (when asked for one) and returns true.
  static bool setError(VISError* error, long code, const std::string& description);
  static VISError createError(long code, const std::string& description);
  static bool setNilError(VISError* error);
};
