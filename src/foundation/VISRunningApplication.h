#pragma once

#include <string>

// A process of the user as read from /proc: its id and its executable's file name.
struct VISRunningApplication {
  long processIdentifier = 0;
  std::string name;
};
