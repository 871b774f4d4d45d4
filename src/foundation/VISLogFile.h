#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <mutex>
#include <string>

#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISTypes.h"

// A log file kept open for appending between lines: one write per line. Before each line the
// path is compared with the open file (one stat), so a file that was removed, replaced or moved
// away is reopened at its path, with its folders made again, before the line goes out.
class VISLogFile {
 public:
  // `folders` makes a missing folder with all its parents.
  explicit VISLogFile(std::shared_ptr<VISFileIOWrappers> folders);
  ~VISLogFile();
  VISLogFile(const VISLogFile&) = delete;
  VISLogFile& operator=(const VISLogFile&) = delete;

  // Appends the line to the file at `path` (another path than the last one closes that one).
  // False when the file cannot be opened or written; the next line tries again.
  [[nodiscard]] bool append(const std::string& line, const VISPath& path);
  void setFolders(std::shared_ptr<VISFileIOWrappers> folders);

 private:
  // `named`: what the path named just before, none when nothing was there.
  bool isCurrent(const VISPath& path, const struct stat* named) const;
  bool open(const VISPath& path);
  void closeFile();

  mutable std::mutex mutex_;
  std::shared_ptr<VISFileIOWrappers> folders_;
  int fd_ = -1;
  VISPath path_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};
