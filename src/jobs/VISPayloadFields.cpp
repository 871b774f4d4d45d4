/*
 * Decides whether a path is relative by looking for a valid scheme before the first "://".
 */
#include "jobs/VISPayloadFields.h"

#include <cctype>

bool VISPayloadFields::isRelativeURL(const std::string& path) {
  std::size_t separator = path.find("://");
  if (separator == std::string::npos || separator == 0) return true;
  if (!std::isalpha(static_cast<unsigned char>(path[0]))) return true;
  for (std::size_t i = 1; i < separator; ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return true;
  }
  return false;
}
