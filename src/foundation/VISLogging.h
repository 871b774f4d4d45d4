#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class VISApplicationWrappers;

// Ordered key/value list for aligned log blocks: written in the order given.
using VISLogEntries = std::vector<std::pair<std::string, std::string>>;

// Every component holds its logger by this interface. Logging never fails towards its caller.
// Indentation is a count of tabs; a negative count means 0.
class VISLogging {
 public:
  virtual ~VISLogging() = default;
  virtual void writeLogEntry(const std::string& message, long indentation) = 0;
  virtual void writeLogEntries(const VISLogEntries& entries, long indentation) = 0;
  // Writes under the given identifier; none means "Main Application".
  virtual void writeLogEntry(const std::string& message, long indentation,
                             const std::optional<std::string>& identifier) = 0;
  // A new logger writing to `path` under `identifier` whose parent is this logger.
  virtual std::shared_ptr<VISLogging> createLog(
      const std::optional<std::string>& identifier, const std::filesystem::path& path,
      std::shared_ptr<VISApplicationWrappers> application) = 0;
  virtual std::shared_ptr<VISLogging> parentLog() const = 0;
  virtual void setParentLog(std::shared_ptr<VISLogging> parent) = 0;
};
