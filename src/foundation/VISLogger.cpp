#include "foundation/VISLogger.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/VISApplicationWrapper.h"
#include "foundation/VISFileIOWrapper.h"
#include "foundation/VISStringHelpers.h"

namespace {

VISPath mainLogPath(const std::shared_ptr<VISApplicationWrappers>& application) {
  std::optional<VISPath> logs = application->logsPath();
  // Without a home folder there is nowhere to log; every entry is then dropped.
  return logs ? *logs / "log.txt" : VISPath();
}

}  // namespace

VISLogger::VISLogger()
    : VISLogger(std::nullopt, VISPath(), std::make_shared<VISApplicationWrapper>()) {
  logPath_ = mainLogPath(application_);
}

VISLogger::VISLogger(std::optional<std::string> identifier, VISPath logPath,
                     std::shared_ptr<VISApplicationWrappers> application,
                     std::shared_ptr<VISFileIOWrappers> fileIO)
    : identifier_(std::move(identifier)),
      logPath_(std::move(logPath)),
      application_(std::move(application)),
      fileIO_(fileIO ? std::move(fileIO) : std::make_shared<VISFileIOWrapper>()) {}

std::shared_ptr<VISLogger> VISLogger::sharedInstance() {
  // Never destroyed: threads that still log while the process exits must not find it gone.
  static auto* instance = new std::shared_ptr<VISLogger>(std::make_shared<VISLogger>());
  return *instance;
}

void VISLogger::writeLogEntry(const std::string& message, long indentation) {
  writeLogEntry(message, indentation, identifier());
}

void VISLogger::writeLogEntries(const VISLogEntries& entries, long indentation) {
  std::size_t width = 0;
  std::vector<std::u32string> keys;
  for (const auto& [key, value] : entries) {
    std::u32string codePoints;
    std::size_t length =
        VISStringHelpers::decodeUTF8(key, &codePoints) ? codePoints.size() : key.size();
    if (length > width) width = length;
  }
  width += 2;
  for (const auto& [key, value] : entries) {
    std::string label = key + ": ";
    std::u32string codePoints;
    std::size_t length =
        VISStringHelpers::decodeUTF8(label, &codePoints) ? codePoints.size() : label.size();
    if (length < width) label.append(width - length, ' ');
    writeLogEntry(label + value, indentation);
  }
}

void VISLogger::writeLogEntry(const std::string& message, long indentation,
                              const std::optional<std::string>& identifier) {
  // The parent is called outside our own lock; each level locks only its own file.
  std::shared_ptr<VISLogging> parent = parentLog();
  if (parent && parent.get() != static_cast<VISLogging*>(this)) {
    parent->writeLogEntry(message, indentation, identifier);
  }
  std::string line =
      formatMessage(identifier, indentation, message, std::chrono::system_clock::now());
  std::shared_ptr<VISFileIOWrappers> files = fileIO();
  VISPath path = logPath();
  if (!files || path.empty()) return;
  try {
    files->append(line, path);
  } catch (...) {
    // Logging never fails towards its caller.
  }
}

std::shared_ptr<VISLogging> VISLogger::createLog(
    const std::optional<std::string>& identifier, const std::filesystem::path& path,
    std::shared_ptr<VISApplicationWrappers> application) {
  auto child = std::make_shared<VISLogger>(identifier, path, std::move(application));
  std::shared_ptr<VISLogger> self = weak_from_this().lock();
  if (self) {
    child->setParentLog(self);
  } else {
    // A logger not owned by a shared pointer (a test's local one) is referenced without
    // ownership; it must outlive its children.
    child->setParentLog(std::shared_ptr<VISLogging>(std::shared_ptr<VISLogging>(), this));
  }
  return child;
}

std::shared_ptr<VISLogging> VISLogger::parentLog() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return parentLog_;
}

void VISLogger::setParentLog(std::shared_ptr<VISLogging> parent) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (parent.get() == static_cast<VISLogging*>(this)) {
    // Owning ourselves would keep the logger alive for ever.
    parentLog_ = std::shared_ptr<VISLogging>(std::shared_ptr<VISLogging>(), this);
  } else {
    parentLog_ = std::move(parent);
  }
}

std::string VISLogger::formatDate(std::chrono::system_clock::time_point date) {
  using namespace std::chrono;
  auto sinceEpoch = date.time_since_epoch();
  auto wholeSeconds = floor<seconds>(sinceEpoch);
  long milliseconds = static_cast<long>(
      duration_cast<std::chrono::milliseconds>(sinceEpoch - wholeSeconds).count());
  time_t seconds = static_cast<time_t>(wholeSeconds.count());
  struct tm local {};
  localtime_r(&seconds, &local);
  long offset = local.tm_gmtoff;
  char sign = offset < 0 ? '-' : '+';
  offset = std::labs(offset);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03ld %c%02ld%02ld ",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, milliseconds, sign, offset / 3600, (offset % 3600) / 60);
  return text;
}

std::string VISLogger::formatMessage(const std::optional<std::string>& identifier, long indentation,
                                     const std::optional<std::string>& message,
                                     std::chrono::system_clock::time_point date) {
  std::string column =
      VISStringHelpers::centerString(identifier.value_or(kMainIdentifier), kIdentifierWidth);
  std::string line = "Mac     - ";
  line += formatDate(date);
  line += '\t';
  line += column;
  line += '\t';
  if (indentation > 0) line.append(static_cast<std::size_t>(indentation), '\t');
  line += message.value_or("");
  line += '\n';
  return line;
}

std::shared_ptr<VISApplicationWrappers> VISLogger::application() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return application_;
}
void VISLogger::setApplication(std::shared_ptr<VISApplicationWrappers> application) {
  std::lock_guard<std::mutex> lock(mutex_);
  application_ = std::move(application);
}
std::shared_ptr<VISFileIOWrappers> VISLogger::fileIO() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return fileIO_;
}
void VISLogger::setFileIO(std::shared_ptr<VISFileIOWrappers> fileIO) {
  std::lock_guard<std::mutex> lock(mutex_);
  fileIO_ = std::move(fileIO);
}
VISPath VISLogger::logPath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return logPath_;
}
void VISLogger::setLogPath(const VISPath& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  logPath_ = path;
}
std::optional<std::string> VISLogger::identifier() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return identifier_;
}
void VISLogger::setIdentifier(const std::optional<std::string>& identifier) {
  std::lock_guard<std::mutex> lock(mutex_);
  identifier_ = identifier;
}
