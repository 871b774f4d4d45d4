#pragma once

#include <string>

// The process checks of the Installer: whether an application of that name runs, and ending it.
class VISUpdateSystemWrappers {
 public:
  virtual ~VISUpdateSystemWrappers() = default;
  // True when a running application's name equals the name exactly (case counts).
  virtual bool checkApplicationIsRunning(const std::string& applicationName) = 0;
  // SIGKILL to every running application of that name.
  virtual void killApplication(const std::string& applicationName) = 0;
};
