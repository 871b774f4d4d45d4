#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

// A regular file held open for an upload, so that its bytes go to the server straight from the
// file instead of through copies in memory. Opening never blocks and refuses what is no regular
// file (a device, a FIFO, a socket, a folder), an empty file and one larger than the limit; the
// upload sends the size seen at the opening.
class VISUploadFile {
 public:
  // Far above any CV, far below what would strain the agent.
  static constexpr std::size_t kDefaultLimit = std::size_t{256} * 1024 * 1024;

  [[nodiscard]] static bool open(const VISPath& path, std::size_t limit,
                                 std::shared_ptr<VISUploadFile>* file, VISError* error = nullptr);
  // Takes an open file; it is closed with the object.
  VISUploadFile(int fd, std::size_t size);
  ~VISUploadFile();
  VISUploadFile(const VISUploadFile&) = delete;
  VISUploadFile& operator=(const VISUploadFile&) = delete;

  std::size_t size() const { return size_; }
  // Up to `length` bytes from `offset`; 0 at the end, -1 on a read error.
  ssize_t readAt(std::size_t offset, char* buffer, std::size_t length) const;
  // The whole file (stand-ins of the server that take bytes).
  [[nodiscard]] bool readAll(VISData* into, VISError* error = nullptr) const;

 private:
  int fd_;
  std::size_t size_;
};
