#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISLogging.h"

namespace vistest {

// A log that keeps every line in memory, safe to write from several threads.
class VISRecordingLog : public VISLogging {
 public:
  struct Line {
    std::string message;
    long indentation;
    std::optional<std::string> identifier;
  };

  void writeLogEntry(const std::string& message, long indentation) override {
    writeLogEntry(message, indentation, std::nullopt);
  }
  void writeLogEntries(const VISLogEntries& entries, long indentation) override {
    for (const auto& [key, value] : entries) writeLogEntry(key + value, indentation);
  }
  void writeLogEntry(const std::string& message, long indentation,
                     const std::optional<std::string>& identifier) override {
    std::lock_guard<std::mutex> guard(mutex_);
    lines_.push_back({message, indentation, identifier});
  }
  std::shared_ptr<VISLogging> createLog(const std::optional<std::string>&,
                                        const std::filesystem::path&,
                                        std::shared_ptr<VISApplicationWrappers>) override {
    return nullptr;
  }
  std::shared_ptr<VISLogging> parentLog() const override { return nullptr; }
  void setParentLog(std::shared_ptr<VISLogging>) override {}

  std::vector<Line> lines() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return lines_;
  }
  void clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    lines_.clear();
  }
  bool contains(const std::string& message) const {
    auto all = lines();
    return std::any_of(all.begin(), all.end(),
                       [&](const Line& line) { return line.message == message; });
  }
  bool has(const std::string& message, long indentation) const {
    auto all = lines();
    return std::any_of(all.begin(), all.end(), [&](const Line& line) {
      return line.message == message && line.indentation == indentation;
    });
  }
  // The first line that starts with the prefix.
  std::optional<Line> find(const std::string& prefix) const {
    for (const Line& line : lines()) {
      if (line.message.rfind(prefix, 0) == 0) return line;
    }
    return std::nullopt;
  }
  // The messages, one a line.
  std::string messages() const {
    std::string text;
    for (const Line& line : lines()) text += line.message + "\n";
    return text;
  }
  // Each line as "<identifier>\t<message>", the main log's lines named as the logger names them.
  std::string text() const {
    std::string text;
    for (const Line& line : lines()) {
      text += line.identifier.value_or("Main Application") + "\t" + line.message + "\n";
    }
    return text;
  }
  // Each line as the log file indents it: one tab a level, then "<identifier>|" when it has one.
  std::vector<std::string> indentedLines() const {
    std::vector<std::string> result;
    for (const Line& line : lines()) {
      result.push_back(std::string(std::max(0L, line.indentation), '\t') +
                       (line.identifier ? *line.identifier + "|" : "") + line.message);
    }
    return result;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace vistest
