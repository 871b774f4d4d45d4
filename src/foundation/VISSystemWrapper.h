#pragma once

#include <functional>

#include "foundation/VISSystemWrappers.h"

// The system wrapper of the Linux desktop: processes through VISProcessLauncher and /proc,
// files and applications through GIO, the window list through X11. It has no state of its own,
// so any number of instances may exist and every operation may be called from any thread.
class VISSystemWrapper : public VISSystemWrappers {
 public:
  // `quitHandler` is what quit() does; without one quit() raises SIGTERM in the own process,
  // which the desktop shell treats as the quit event.
  explicit VISSystemWrapper(std::function<void()> quitHandler = nullptr);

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

 private:
  std::function<void()> quitHandler_;
};
