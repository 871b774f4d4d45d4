#include "foundation/VISLogFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Non-blocking, so that a FIFO put in the file's place cannot hold the writer; anything but a
// regular file is refused after the open.
int openForAppend(const VISPath& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                0644);
}

}  // namespace

VISLogFile::VISLogFile(std::shared_ptr<VISFileIOWrappers> folders) : folders_(std::move(folders)) {}

VISLogFile::~VISLogFile() {
  closeFile();
}

void VISLogFile::setFolders(std::shared_ptr<VISFileIOWrappers> folders) {
  std::lock_guard lock(mutex_);
  folders_ = std::move(folders);
}

bool VISLogFile::append(const std::string& line, const VISPath& path) {
  if (path.empty()) return false;
  // The name is looked up before the lock: the lookup is the slow part, and lines of several
  // threads then wait for each other only while one is written.
  struct stat named {};
  bool found = ::stat(path.c_str(), &named) == 0;
  std::lock_guard lock(mutex_);
  if (!isCurrent(path, found ? &named : nullptr)) {
    closeFile();
    if (!open(path)) return false;
  }
  const char* bytes = line.data();
  std::size_t left = line.size();
  while (left > 0) {
    ssize_t written = ::write(fd_, bytes, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A full disk or a vanished file system: start afresh with the next line.
      closeFile();
      return false;
    }
    bytes += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

bool VISLogFile::isCurrent(const VISPath& path, const struct stat* named) const {
  if (fd_ < 0 || path != path_ || !named) return false;
  return named->st_dev == device_ && named->st_ino == inode_;
}

bool VISLogFile::open(const VISPath& path) {
  int fd = openForAppend(path);
  if (fd < 0 && errno == ENOENT && path.has_parent_path() && folders_) {
    bool made = false;
    try {
      made = folders_->createDirectoryAtPath(path.parent_path());
    } catch (...) {
      // Logging never fails towards its caller.
    }
    if (made) fd = openForAppend(path);
  }
  if (fd < 0) return false;
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  device_ = opened.st_dev;
  inode_ = opened.st_ino;
  return true;
}

void VISLogFile::closeFile() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}
