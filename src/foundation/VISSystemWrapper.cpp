#include "foundation/VISSystemWrapper.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "foundation/VISErrors.h"
#include "foundation/VISLaunchServices.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISProcessLauncher.h"
#include "foundation/VISProcessTable.h"
#include "foundation/VISStringHelpers.h"
#include "foundation/VISWindowServers.h"

namespace {

std::string upperHex(const unsigned char* bytes, size_t length) {
  std::string text;
  text.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    text += VISStringHelpers::hexDigit(bytes[i] >> 4);
    text += VISStringHelpers::hexDigit(bytes[i]);
  }
  return text;
}

void randomBytes(unsigned char* bytes, size_t length) {
  if (RAND_bytes(bytes, static_cast<int>(length)) == 1) return;
  std::random_device device;
  for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<unsigned char>(device());
}

VISLaunchServices* launcher() {
  return VISLaunchServices::sharedInstance().get();
}

std::chrono::milliseconds programTimeLimitFromEnvironment() {
  const char* value = std::getenv(VISSystemWrapper::kProgramTimeEnvironmentVariable);
  if (value && *value) {
    char* end = nullptr;
    const long seconds = std::strtol(value, &end, 10);
    if (*end == '\0' && seconds > 0 && seconds <= 24 * 3600) return std::chrono::seconds(seconds);
  }
  return VISProcessLauncher::kDefaultTimeLimit;
}

std::string secondsText(std::chrono::milliseconds duration) {
  const auto count = duration.count();
  return count % 1000 == 0 ? std::to_string(count / 1000) + " s" : std::to_string(count) + " ms";
}

// What the error text gains when the program was killed, after what the program itself wrote.
void appendStopReason(const std::string& program, const VISProcessLauncher::Result& result,
                      std::chrono::milliseconds limit, std::string* errorText) {
  std::string reason =
      result.stopped ? program + " was stopped: the agent is quitting"
                     : program + " did not end within " + secondsText(limit) + " and was stopped";
  if (!errorText->empty() && errorText->back() != '\n') *errorText += '\n';
  *errorText += reason;
}

}  // namespace

VISSystemWrapper::VISSystemWrapper(std::function<void()> quitHandler,
                                   std::optional<std::chrono::milliseconds> programTimeLimit)
    : quitHandler_(std::move(quitHandler)),
      programTimeLimit_(programTimeLimit.value_or(programTimeLimitFromEnvironment())) {}

bool VISSystemWrapper::getInfoForFile(const VISPath& file, std::string* application,
                                      std::string* type) {
  return launcher()->getInfoForFile(file, application, type);
}

bool VISSystemWrapper::getURLForApplication(const std::string& bundleIdentifier, std::string* url,
                                            VISError* error) {
  if (launcher()->desktopEntryForApplication(bundleIdentifier, url)) return true;
  // The platform reports no error of its own for an application that is not installed.
  return VISErrors::fail(error, VISErrorNoApplication,
                         "Application is not available: " + bundleIdentifier +
                             ", error: " + std::to_string(launcher()->applicationNotFoundCode()));
}

bool VISSystemWrapper::executeCommand(const std::string& program,
                                      const std::vector<std::string>& arguments, VISError* error) {
  std::string reason;
  if (VISProcessLauncher::launch(program, arguments, nullptr, &reason)) return true;
  return VISErrors::fail(error, VISErrorPlatformFailure, "Unable to launch: " + reason);
}

int32_t VISSystemWrapper::executeCommandAndWait(const std::string& program,
                                                const std::vector<std::string>& arguments,
                                                std::string* standardOutput,
                                                std::string* standardError) {
  VISProcessLauncher::Limits limits;
  limits.time = programTimeLimit_;
  VISProcessLauncher::Result result = VISProcessLauncher::run(program, arguments, limits);
  if (!result.started) {
    VISPointerHelpers::set(standardOutput, std::move(result.standardOutput));
    VISPointerHelpers::set(standardError, result.standardError + result.failureReason);
    return kCannotLaunchStatus;
  }
  const bool killed = result.timedOut || result.stopped;
  if (killed) appendStopReason(program, result, programTimeLimit_, &result.standardError);
  VISPointerHelpers::set(standardOutput, std::move(result.standardOutput));
  VISPointerHelpers::set(standardError, std::move(result.standardError));
  return killed ? kStoppedStatus : result.status;
}

VISPath VISSystemWrapper::homeDirectoryURL() {
  if (const char* home = std::getenv("HOME"); home && *home) return VISPath(home);
  std::array<char, 16384> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return VISPath(found->pw_dir);
  }
  return VISPath("/");
}

std::string VISSystemWrapper::md5String(const VISData& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  return upperHex(digest, length);
}

bool VISSystemWrapper::openURL(const std::string& url, int option, VISError* error) {
  if (option == 1) {
    const std::optional<VISPath> path = launcher()->localPath(url);
    std::string application;
    const bool handled = path ? getInfoForFile(*path, &application, nullptr) && !application.empty()
                              : launcher()->hasHandlerForScheme(url);
    if (!handled) {
      return VISErrors::fail(error, VISErrorPlatformFailure, "no associated application");
    }
  }
  return launcher()->openWithDefaultApplication(url, error);
}

bool VISSystemWrapper::openExplicitWithArguments(
    const std::optional<std::vector<std::string>>& arguments, VISError* error) {
  if (!arguments || arguments->empty()) {
    return VISErrors::fail(error, VISErrorPlatformFailure, "nothing to launch");
  }
  const std::vector<std::string>& list = *arguments;
  if (list[0] == "-a") {
    if (list.size() < 2) {
      return VISErrors::fail(error, VISErrorPlatformFailure, "nothing to launch");
    }
    return launcher()->launchApplication(
        list[1], std::vector<std::string>(list.begin() + 2, list.end()), error);
  }
  // Without "-a" each argument is opened with its own default application.
  for (const auto& item : list) {
    if (!launcher()->openWithDefaultApplication(item, error)) return false;
  }
  return true;
}

void VISSystemWrapper::quit() {
  if (quitHandler_) {
    quitHandler_();
    return;
  }
  ::kill(::getpid(), SIGTERM);
}

void VISSystemWrapper::exitWithStatus(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

std::string VISSystemWrapper::UUID() {
  unsigned char bytes[16];
  randomBytes(bytes, sizeof bytes);
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  const std::string hex = upperHex(bytes, sizeof bytes);
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
         hex.substr(16, 4) + "-" + hex.substr(20);
}

std::vector<VISWindowInfo> VISSystemWrapper::windowInfo(int options, uint32_t relativeToWindow) {
  // The list is in stacking order; no caller asks relative to a window, so that argument does
  // not narrow it.
  (void)relativeToWindow;
  return VISWindowServers::sharedInstance()->windows((options & kWindowListOnScreenOnly) != 0);
}

std::vector<std::string> VISSystemWrapper::commandLineArguments() {
  return VISProcessTable::withoutProcessSerialNumbers(VISProcessTable::commandLine());
}

std::vector<VISRunningApplication> VISSystemWrapper::runningApplications() {
  return VISProcessTable::runningApplications();
}

bool VISSystemWrapper::killProcess(long processIdentifier, VISError* error) {
  // 0 and negative numbers address process groups or every process; never send those.
  if (processIdentifier <= 0) {
    return VISErrors::fail(error, VISErrorInvalidValue,
                           "The process identifier must be greater than zero");
  }
  if (::kill(static_cast<pid_t>(processIdentifier), SIGKILL) == 0) return true;
  const int code = errno;
  VISPointerHelpers::set(error, VISError::make(VISError::kPosixDomain, code, std::strerror(code)));
  return false;
}
