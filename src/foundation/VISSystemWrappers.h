#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "foundation/VISRunningApplication.h"
#include "foundation/VISTypes.h"
#include "foundation/VISWindowInfo.h"

// The single door to the operating system for everything that is not file access or the
// keychain. Programs are started with argument lists, never through a shell.
class VISSystemWrappers {
 public:
  static constexpr int32_t kCannotLaunchStatus = 2147483647;
  // executeCommandAndWait's status for a program that was killed because it did not end within
  // the wrapper's time limit, or because the agent is quitting; the error text says which.
  static constexpr int32_t kStoppedStatus = 2147483646;
  // windowInfo options: every window (0) or on-screen windows only.
  static constexpr int kWindowListAll = 0;
  static constexpr int kWindowListOnScreenOnly = 1;

  virtual ~VISSystemWrappers() = default;
  // The default application's desktop-file id and the file's content type.
  virtual bool getInfoForFile(const VISPath& file, std::string* application, std::string* type) = 0;
  // The location (desktop file) of the application with that identifier. Fails with 1010.
  [[nodiscard]] virtual bool getURLForApplication(const std::string& bundleIdentifier,
                                                  std::string* url, VISError* error = nullptr) = 0;
  // Starts the program and does not wait. Fails with 1011 "Unable to launch: %@".
  [[nodiscard]] virtual bool executeCommand(const std::string& program,
                                            const std::vector<std::string>& arguments,
                                            VISError* error = nullptr) = 0;
  // Runs the program to its end collecting both streams; kCannotLaunchStatus when it can't start,
  // kStoppedStatus when it was killed for running too long. It gets no input and no terminal.
  virtual int32_t executeCommandAndWait(const std::string& program,
                                        const std::vector<std::string>& arguments,
                                        std::string* standardOutput,
                                        std::string* standardError) = 0;
  virtual VISPath homeDirectoryURL() = 0;
  // 32 upper-case hexadecimal digits.
  virtual std::string md5String(const VISData& data) = 0;
  // A file path, file:// URL or http(s) address opened with its default application.
  // Option 1 first checks getInfoForFile and fails with 1011 "no associated application".
  [[nodiscard]] virtual bool openURL(const std::string& url, int option,
                                     VISError* error = nullptr) = 0;
  // The "open -a APP FILE…" call: {"-a", application identifier or desktop id, files…}.
  // No list fails with 1011 "nothing to launch".
  [[nodiscard]] virtual bool openExplicitWithArguments(
      const std::optional<std::vector<std::string>>& arguments, VISError* error = nullptr) = 0;
  // Asks the application to terminate normally (the quit event with the exit banner).
  virtual void quit() = 0;
  [[noreturn]] virtual void exitWithStatus(int status) = 0;
  // 36 characters, upper-case hexadecimal.
  virtual std::string UUID() = 0;
  virtual std::vector<VISWindowInfo> windowInfo(int options, uint32_t relativeToWindow) = 0;
  // The process's arguments, program first, without any "-psn_" argument.
  virtual std::vector<std::string> commandLineArguments() = 0;
  virtual std::vector<VISRunningApplication> runningApplications() = 0;
  [[nodiscard]] virtual bool killProcess(long processIdentifier, VISError* error = nullptr) = 0;
};
