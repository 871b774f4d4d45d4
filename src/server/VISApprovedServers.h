#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

class VISFileIOWrappers;
class VISLogging;

// The Orvia servers the agent works for: origins ("scheme://host:port", lower case, the default
// port written out), one a line, in the user's file below $XDG_CONFIG_HOME and in an
// administrator's file below each folder of $XDG_CONFIG_DIRS. Blank lines and lines that begin
// with "#" are ignored, and so is a line that is not an http(s) origin. A file that is not a
// regular file of at most kFileLimit bytes (a FIFO, a device, a link to one) is logged and
// ignored, without waiting on it.
class VISApprovedServers {
 public:
  static constexpr const char* kRelativePath =
      "Varn International Software/Orvia Desktop Agent/trusted-servers";
  static constexpr std::size_t kFileLimit = 1024 * 1024;

  // Lines of a file that were not taken (1-based numbers).
  struct Parsed {
    std::vector<std::string> origins;
    std::vector<std::size_t> ignoredLines;
  };

  // The files the environment names: $XDG_CONFIG_HOME (default ~/.config) for the user's, and
  // each folder of $XDG_CONFIG_DIRS (default /etc/xdg) for the administrators'; relative
  // folders do not count.
  static VISApprovedServers fromEnvironment(std::shared_ptr<VISFileIOWrappers> fileIO,
                                            std::shared_ptr<VISLogging> log = nullptr);
  VISApprovedServers(std::shared_ptr<VISFileIOWrappers> fileIO, VISPath userFile,
                     std::vector<VISPath> administratorFiles,
                     std::shared_ptr<VISLogging> log = nullptr);

  // The origin of an http or https URL as libcurl reads it (so it names the host the calls go
  // to); none for any other text.
  static std::optional<std::string> originOf(const std::string& url);
  static Parsed parse(const std::string& text);

  // Reads the files afresh on every call: an edit counts from the next login on.
  bool isApproved(const std::string& origin) const;
  // Appends the origin as a line of its own, making the file and its folders when needed. A
  // user file that is there but is no regular file is left alone: adding fails with the reason.
  [[nodiscard]] bool addToUserFile(const std::string& origin, VISError* error = nullptr) const;

  const VISPath& userFile() const { return userFile_; }
  const std::vector<VISPath>& administratorFiles() const { return administratorFiles_; }

 private:
  // The file's text; none when it is missing or cannot be taken (logged).
  std::optional<VISData> readFile(const VISPath& file, VISError* error = nullptr) const;

  std::shared_ptr<VISFileIOWrappers> fileIO_;
  std::shared_ptr<VISLogging> log_;
  VISPath userFile_;
  std::vector<VISPath> administratorFiles_;
};
