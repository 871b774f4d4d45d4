#pragma once

#include <functional>
#include <memory>
#include <string>

#include "foundation/VISTypes.h"

class VISFileIOWrappers;

// The folder a job keeps its files and log in, below the jobs folder.
class VISJobFolder {
 public:
  using LogLine = std::function<void(const std::string&)>;
  // Removes the folder; a folder already gone or one that cannot be removed is logged.
  static void remove(const std::shared_ptr<VISFileIOWrappers>& fileIO, const VISPath& folder,
                     const LogLine& writeLog);
};
