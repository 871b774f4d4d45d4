#pragma once

#include <string>

#include "foundation/VISTypes.h"

// The NSS command-line tools the certificate stores are changed with.
struct VISNSSTools {
  std::string certutil = "certutil";
  std::string pk12util = "pk12util";

  // The tools the bundle carries in Contents/Resources, else those on the PATH.
  static VISNSSTools locate(const VISPath& bundlePath);
};
