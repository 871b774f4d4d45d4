/*
 * Opens a file for upload, checks it through its descriptor, and then serves reads bounded by the
 * size seen at opening. open hands the descriptor to the object, whose destructor closes it, and
 * readAll loops over readAt until that size is reached. Reads use pread, so they share no file
 * position and can be repeated from any offset.
 */
#include "server/VISUploadFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/VISErrors.h"

bool VISUploadFile::open(const VISPath& path, std::size_t limit,
                         std::shared_ptr<VISUploadFile>* file, VISError* error) {
  // Not blocking: a FIFO must not keep the job waiting for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return VISErrors::failPosix(error, errno);
  }
  struct stat info {};
  std::string refusal;
  // fstat looks at the descriptor and not the path, so the checks hold for the very file that will
  // be read, even if the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    refusal = "Not a regular file: " + path.string();
  } else if (static_cast<std::size_t>(info.st_size) > limit) {
    refusal = "The file is larger than " + std::to_string(limit) + " bytes: " + path.string();
  } else if (info.st_size == 0) {
    refusal = "No data was read from the path";
  }
  if (!refusal.empty()) {
    ::close(fd);
    return VISErrors::fail(error, VISErrorInvalidValue, refusal);
  }
  // Without an out pointer the call just tests whether the file is acceptable.
  if (file) {
    *file = std::make_shared<VISUploadFile>(fd, static_cast<std::size_t>(info.st_size));
  } else {
    ::close(fd);
  }
  return true;
}

VISUploadFile::VISUploadFile(int fd, std::size_t size) : fd_(fd), size_(size) {}

VISUploadFile::~VISUploadFile() {
  if (fd_ >= 0) ::close(fd_);
}

ssize_t VISUploadFile::readAt(std::size_t offset, char* buffer, std::size_t length) const {
  if (offset >= size_) return 0;
  // With a size of 100, offset 90 and length 50 the read is cut to 10 bytes; the test above keeps
  // the subtraction from wrapping.
  if (length > size_ - offset) length = size_ - offset;
  while (true) {
    ssize_t count = ::pread(fd_, buffer, length, static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR) continue;
    return count;
  }
}

bool VISUploadFile::readAll(VISData* into, VISError* error) const {
  VISData data(size_, '\0');
  std::size_t done = 0;
  while (done < size_) {
    ssize_t count = readAt(done, data.data() + done, size_ - done);
    if (count <= 0) {
      // The file shrank or went bad after it was opened.
      return VISErrors::fail(error, VISErrorInvalidValue, "The file changed while it was read");
    }
    done += static_cast<std::size_t>(count);
  }
  if (into) *into = std::move(data);
  return true;
}
