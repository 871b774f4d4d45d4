#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/VISRunningApplication.h"
#include "update/VISUpdateSystemWrappers.h"

class VISSystemWrappers;

// The process checks over the system wrapper's list of running applications (an application's
// name is its executable's file name). Only the user's own applications count: processes of
// another user, or of the same user under another home folder (another desktop's agent, a test
// run in a home of its own), are neither waited for nor killed.
class VISUpdateSystemWrapper : public VISUpdateSystemWrappers {
 public:
  using Ownership = std::function<bool(const VISRunningApplication&)>;

  // `owned` decides whether a process counts; none checks the user id and the HOME variable of
  // the process against this process's own.
  explicit VISUpdateSystemWrapper(std::shared_ptr<VISSystemWrappers> system,
                                  Ownership owned = nullptr);

  bool checkApplicationIsRunning(const std::string& applicationName) override;
  void killApplication(const std::string& applicationName) override;

  // Same real user and, when the process's environment can be read, the same HOME.
  static bool isOwnProcess(const VISRunningApplication& application);

 private:
  std::vector<VISRunningApplication> applicationsNamed(const std::string& applicationName);

  std::shared_ptr<VISSystemWrappers> system_;
  Ownership owned_;
};
