#pragma once

#include <string>

#include "foundation/VISTypes.h"

// The NSS command-line tools the certificate stores are changed with.
struct VISNSSTools {
  static constexpr const char* kPackage = "libnss3-tools";

  std::string certutil = "certutil";
  std::string pk12util = "pk12util";

  // The tools the bundle carries in Contents/Resources, else those on the PATH.
  static VISNSSTools locate(const VISPath& bundlePath);
  // Whether the tool can be started: a path that is executable, or a bare name found on the PATH.
  static bool isAvailable(const std::string& tool);
  // What the log says of a tool that is not there: its name and the package that provides it.
  static std::string missingText(const std::string& tool);
};
