#pragma once

#include <string>
#include <vector>

#include "foundation/VISTypes.h"

// The profile folders Firefox itself takes from the "profiles.ini" of its folder: the Path of
// every [Profile…] section (relative to the folder when IsRelative=1, else absolute) and the
// Default of every [Install…] section, in the order they are written, each once.
class VISFirefoxProfilesIni {
 public:
  static constexpr const char* kFileName = "profiles.ini";
  static constexpr std::size_t kFileLimit = 1024 * 1024;

  static std::vector<VISPath> parse(const std::string& text, const VISPath& folder);
};
