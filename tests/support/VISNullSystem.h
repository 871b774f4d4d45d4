/*
 * Stands in for the desktop so that tests neither start programs nor look at real windows or
 * processes. Queries come back empty or false, while program starts report success with nothing
 * run. Its one piece of state is the counter behind UUID(), which makes ids predictable within one
 * object.
 */
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISErrors.h"
#include "foundation/VISSystemWrappers.h"

namespace vistest {

// A desktop with no applications and no windows, whose program starts succeed without running
// anything: fakes derive from it and override only the calls their test is about.
class VISNullSystem : public VISSystemWrappers {
 public:
  bool getInfoForFile(const VISPath&, std::string*, std::string*) override { return false; }
  bool getURLForApplication(const std::string&, std::string*, VISError* error) override {
    return VISErrors::fail(error, 1010, "Application is not available");
  }
  bool executeCommand(const std::string&, const std::vector<std::string>&, VISError*) override {
    return true;
  }
  // Zero is the exit status of success; the two output strings keep whatever the caller had in
  // them.
  int32_t executeCommandAndWait(const std::string&, const std::vector<std::string>&, std::string*,
                                std::string*) override {
    return 0;
  }
  VISPath homeDirectoryURL() override { return "/tmp"; }
  std::string md5String(const VISData&) override { return ""; }
  bool openURL(const std::string&, int, VISError*) override { return false; }
  bool openExplicitWithArguments(const std::optional<std::vector<std::string>>&,
                                 VISError*) override {
    return false;
  }
  void quit() override {}
  // This one does act: it ends the whole test process. An override is bound by [[noreturn]] too,
  // so it has to throw or exit, not return.
  [[noreturn]] void exitWithStatus(int status) override { std::exit(status); }
  // 00000000-0000-0000-0000-000000000001, …: one new id a call.
  std::string UUID() override {
    // The text is 24 fixed characters and 12 digits, 36 in all plus the terminator, so 40 bytes
    // hold it.
    char text[40];
    std::snprintf(text, sizeof(text), "00000000-0000-0000-0000-%012d", ++uuids_);
    return text;
  }
  std::vector<VISWindowInfo> windowInfo(int, uint32_t) override { return {}; }
  std::vector<std::string> commandLineArguments() override { return {}; }
  std::vector<VISRunningApplication> runningApplications() override { return {}; }
  bool killProcess(long, VISError*) override { return false; }

 private:
  // Atomic so that threads sharing the object get different ids; two objects each begin at 1 and
  // so repeat each other's ids.
  std::atomic<int> uuids_{0};
};

}  // namespace vistest
