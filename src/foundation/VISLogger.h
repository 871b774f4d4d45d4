#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISLogFile.h"
#include "foundation/VISLogging.h"
#include "foundation/VISTypes.h"

// Writes plain-text log lines, one entry a line: the file stays open between entries and is
// reopened when it was removed or replaced (VISLogFile). An entry first climbs the chain of
// parents, so a job's lines also appear in the main log. Logging never fails towards its
// caller: an entry that cannot be written is dropped.
class VISLogger : public VISLogging, public std::enable_shared_from_this<VISLogger> {
 public:
  static constexpr const char* kMainIdentifier = "Main Application";
  static constexpr long kIdentifierWidth = 37;

  // The main log: "log.txt" in the logs folder of a new application wrapper.
  VISLogger();
  // Creates no file; the file and its folders appear with the first entry. Every logger has
  // its own file wrapper, which makes the folders, unless a test passes one.
  VISLogger(std::optional<std::string> identifier, VISPath logPath,
            std::shared_ptr<VISApplicationWrappers> application,
            std::shared_ptr<VISFileIOWrappers> fileIO = nullptr);

  // The process-wide main logger, made on first use.
  static std::shared_ptr<VISLogger> sharedInstance();

  void writeLogEntry(const std::string& message, long indentation) override;
  void writeLogEntries(const VISLogEntries& entries, long indentation) override;
  void writeLogEntry(const std::string& message, long indentation,
                     const std::optional<std::string>& identifier) override;
  std::shared_ptr<VISLogging> createLog(
      const std::optional<std::string>& identifier, const std::filesystem::path& path,
      std::shared_ptr<VISApplicationWrappers> application) override;
  std::shared_ptr<VISLogging> parentLog() const override;
  void setParentLog(std::shared_ptr<VISLogging> parent) override;

  // The finished line: "Mac     - <yyyy-MM-dd HH:mm:ss.SSS Z> \t<identifier in
  // 37>\t<tabs><message>\n" with the date in the local time zone. Identifier and message are
  // escaped first, so that one entry is always one line.
  static std::string formatMessage(const std::optional<std::string>& identifier, long indentation,
                                   const std::optional<std::string>& message,
                                   std::chrono::system_clock::time_point date);
  // The text with every control character as an escape: \n, \r and \t, other C0 controls,
  // DEL and bytes that are no UTF-8 as \xHH, C1 controls and the Unicode line and paragraph
  // separators as \uHHHH. Outside text (a file name, a program's output, a request path) can
  // then neither break an entry into several lines nor forge one, nor drive a terminal.
  static std::string escapeControlCharacters(const std::string& text);
  // "yyyy-MM-dd HH:mm:ss.SSS +hhmm " in the local time zone.
  static std::string formatDate(std::chrono::system_clock::time_point date);

  std::shared_ptr<VISApplicationWrappers> application() const;
  void setApplication(std::shared_ptr<VISApplicationWrappers> application);
  std::shared_ptr<VISFileIOWrappers> fileIO() const;
  void setFileIO(std::shared_ptr<VISFileIOWrappers> fileIO);
  VISPath logPath() const;
  void setLogPath(const VISPath& path);
  std::optional<std::string> identifier() const;
  void setIdentifier(const std::optional<std::string>& identifier);

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> identifier_;
  VISPath logPath_;
  std::shared_ptr<VISApplicationWrappers> application_;
  std::shared_ptr<VISFileIOWrappers> fileIO_;
  std::shared_ptr<VISLogging> parentLog_;
  VISLogFile file_;
};
