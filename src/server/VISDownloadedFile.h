#pragma once

#include <string>

#include "foundation/VISTypes.h"

// A document written to disk by the server client: where it was written (under a sanitised
// name) and the name the server gave it.
struct VISDownloadedFile {
  VISPath path;
  std::string name;
};
