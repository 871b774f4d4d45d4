#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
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
  // Of this user's processes other than `except` whose executable's file name is one of `names`
  // (letter case aside), the one started last, preferring those whose environment holds each of
  // `environment` (name and value); 0 for none. A compositor's toplevel list names a window's
  // program (its app id) but not its process; its clients share its WAYLAND_DISPLAY.
  static long newestProcessNamed(
      const std::vector<std::string>& names, long except = 0,
      const std::vector<std::pair<std::string, std::string>>& environment = {});
  // The value of the variable in the process's environment (/proc/<pid>/environ), if readable.
  static std::optional<std::string> environmentValue(long processIdentifier,
                                                     const std::string& name);
  // The NUL-separated arguments of /proc/<pid>/cmdline (the own process with "self").
  static std::vector<std::string> commandLine(const std::string& process = "self");
  // The arguments without those that begin with "-psn_".
  static std::vector<std::string> withoutProcessSerialNumbers(
      const std::vector<std::string>& arguments);
};
