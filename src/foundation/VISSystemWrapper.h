#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "foundation/VISSystemWrappers.h"

// The system wrapper of the Linux desktop: processes through VISProcessLauncher and /proc,
// files and applications through GIO, the window list through X11. It has no state of its own,
// so any number of instances may exist and every operation may be called from any thread.
class VISSystemWrapper : public VISSystemWrappers {
 public:
  static constexpr const char* kProgramTimeEnvironmentVariable = "ORVIA_AGENT_PROGRAM_SECONDS";

  // `quitHandler` is what quit() does; without one quit() raises SIGTERM in the own process,
  // which the desktop shell treats as the quit event. `programTimeLimit` is how long
  // executeCommandAndWait lets a program run; without one it is ORVIA_AGENT_PROGRAM_SECONDS
  // when that holds a positive number, else 60 s.
  explicit VISSystemWrapper(
      std::function<void()> quitHandler = nullptr,
      std::optional<std::chrono::milliseconds> programTimeLimit = std::nullopt);

  bool getInfoForFile(const VISPath& file, std::string* application, std::string* type) override;
  [[nodiscard]] bool getURLForApplication(const std::string& bundleIdentifier, std::string* url,
                                          VISError* error = nullptr) override;
  [[nodiscard]] bool executeCommand(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    VISError* error = nullptr) override;
  int32_t executeCommandAndWait(const std::string& program,
                                const std::vector<std::string>& arguments,
                                std::string* standardOutput, std::string* standardError) override;
  VISPath homeDirectoryURL() override;
  std::string md5String(const VISData& data) override;
  [[nodiscard]] bool openURL(const std::string& url, int option,
                             VISError* error = nullptr) override;
  [[nodiscard]] bool openExplicitWithArguments(
      const std::optional<std::vector<std::string>>& arguments, VISError* error = nullptr) override;
  void quit() override;
  [[noreturn]] void exitWithStatus(int status) override;
  std::string UUID() override;
  std::vector<VISWindowInfo> windowInfo(int options, uint32_t relativeToWindow) override;
  std::vector<std::string> commandLineArguments() override;
  std::vector<VISRunningApplication> runningApplications() override;
  [[nodiscard]] bool killProcess(long processIdentifier, VISError* error = nullptr) override;

  std::chrono::milliseconds programTimeLimit() const { return programTimeLimit_; }

 private:
  std::function<void()> quitHandler_;
  std::chrono::milliseconds programTimeLimit_;
};
