#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "foundation/VISRunningApplication.h"

// Reads processes from /proc.
class VISProcessTable {
 public:
  // The file name of the process's executable (/proc/<pid>/exe), else that of its program in
  // the command line, else its command name (/proc/<pid>/comm); empty when the process is gone.
  static std::string executableName(long processIdentifier);
  // Every process that can be read, with its executable's file name.
  static std::vector<VISRunningApplication> runningApplications();
  // The NUL-separated arguments of /proc/<pid>/cmdline (the own process with "self").
  static std::vector<std::string> commandLine(const std::string& process = "self");
  // The arguments without those that begin with "-psn_".
  static std::vector<std::string> withoutProcessSerialNumbers(
      const std::vector<std::string>& arguments);
};
