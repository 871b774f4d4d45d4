#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISErrors.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISSystemWrappers.h"
#include "support/VISFakeApplication.h"
#include "support/VISTestFiles.h"

namespace vistest {

// The system wrapper of the update tests: programs that are waited for are answered by `tool`,
// programs started without waiting are recorded; quit is counted and the exit throws Exited.
class FakeSystem : public VISSystemWrappers {
 public:
  struct Call {
    std::string program;
    std::vector<std::string> arguments;
  };
  struct Exited {
    int status;
  };
  using Tool = std::function<int32_t(const Call&, std::string* output, std::string* errorText)>;

  Tool tool;
  std::vector<Call> waited;
  std::vector<Call> started;
  std::optional<std::string> startFailure;
  int quits = 0;
  VISPath home;
  std::vector<std::string> arguments;
  std::vector<VISRunningApplication> running;
  std::vector<long> killed;
  // Runs when a program is started (the test's stand-in for what it does).
  std::function<void(const Call&)> onStart;

  bool getInfoForFile(const VISPath&, std::string*, std::string*) override { return false; }
  bool getURLForApplication(const std::string&, std::string*, VISError* error) override {
    return VISErrors::fail(error, 1010, "none");
  }
  bool executeCommand(const std::string& program, const std::vector<std::string>& args,
                      VISError* error) override {
    if (startFailure) return VISErrors::fail(error, 1011, *startFailure);
    started.push_back({program, args});
    if (onStart) onStart(started.back());
    return true;
  }
  int32_t executeCommandAndWait(const std::string& program, const std::vector<std::string>& args,
                                std::string* output, std::string* errorText) override {
    waited.push_back({program, args});
    if (!tool) return kCannotLaunchStatus;
    return tool(waited.back(), output, errorText);
  }
  VISPath homeDirectoryURL() override { return home; }
  std::string md5String(const VISData&) override { return "00000000000000000000000000000000"; }
  bool openURL(const std::string&, int, VISError*) override { return false; }
  bool openExplicitWithArguments(const std::optional<std::vector<std::string>>&,
                                 VISError*) override {
    return false;
  }
  void quit() override { ++quits; }
  [[noreturn]] void exitWithStatus(int status) override { throw Exited{status}; }
  std::string UUID() override { return "6F1C2D3E-0000-4000-8000-000000000001"; }
  std::vector<VISWindowInfo> windowInfo(int, uint32_t) override { return {}; }
  std::vector<std::string> commandLineArguments() override { return arguments; }
  std::vector<VISRunningApplication> runningApplications() override { return running; }
  bool killProcess(long processIdentifier, VISError*) override {
    killed.push_back(processIdentifier);
    return true;
  }
};

// Application facts with a bundle path and working folders of the test's choosing.
class FakeApplication : public vistest::VISFakeApplication {
 public:
  VISPath bundle;
  std::optional<VISPath> downloads;
  std::optional<VISPath> logs;
  std::optional<VISPath> support;
  VISPath appPath() const override { return bundle; }
  std::optional<VISPath> applicationSupportPath() const override { return support; }
  std::optional<VISPath> downloadsPath() const override { return downloads; }
  std::optional<VISPath> logsPath() const override { return logs; }
};

struct Notice {
  std::string text;
  std::string title;
  long type;
};

class RecordingNotifier : public VISNotificationManagers {
 public:
  std::vector<Notice> shown;
  void show(const std::optional<std::string>& text, const std::string& title, long type) override {
    if (text) shown.push_back({*text, title, type});
  }
  void setPermissionApprovalHandler(std::function<void()>) override {}
};

using vistest::readFile;
using vistest::writeFile;

}  // namespace vistest
