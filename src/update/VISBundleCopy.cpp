/*
 * Copies a tree recursively, choosing by lstat type: links are made anew, plain files go through
 * copyFile, folders are created and descended into, and anything else fails with EINVAL. copy is
 * the entry point and the one place that removes a partial result, so the helpers simply return
 * false where they fail.
 */
#include "update/VISBundleCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/VISErrors.h"

namespace fs = std::filesystem;

namespace {

class Descriptor {
 public:
  explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
  ~Descriptor() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  int get() const { return descriptor_; }
  // Closes now, so that a failing close (a full disk on some file systems) is seen.
  int close() {
    int result = ::close(descriptor_);
    descriptor_ = -1;
    return result;
  }

 private:
  int descriptor_;
};

}  // namespace

VISBundleCopy::VISBundleCopy(Write write)
    : write_(write ? std::move(write) : Write([](int descriptor, const void* bytes, size_t size) {
        return ::write(descriptor, bytes, size);
      })) {}

bool VISBundleCopy::copy(const VISPath& from, const VISPath& to, VISError* error) const {
  struct stat existing {};
  // The cleanup below relies on this refusal: remove_all must not hit a folder that was there
  // before. lstat makes a dangling link count as existing too.
  if (::lstat(to.c_str(), &existing) == 0) return VISErrors::failPosix(error, EEXIST);
  if (copyEntry(from, to, error)) return true;
  // The cleanup's own error is dropped, so the caller still gets the reason the copy failed.
  std::error_code ignored;
  fs::remove_all(to, ignored);
  return false;
}

bool VISBundleCopy::copyEntry(const VISPath& from, const VISPath& to, VISError* error) const {
  struct stat info {};
  if (::lstat(from.c_str(), &info) != 0) return VISErrors::failPosix(error, errno);
  if (S_ISLNK(info.st_mode)) {
    std::error_code code;
    // The link's text is copied unresolved, so a relative link is read from its new place.
    fs::path target = fs::read_symlink(from, code);
    if (code) return VISErrors::failPosix(error, code.value());
    if (::symlink(target.c_str(), to.c_str()) != 0) return VISErrors::failPosix(error, errno);
    return true;
  }
  if (S_ISREG(info.st_mode)) return copyFile(from, to, (info.st_mode & S_IXUSR) != 0, error);
  if (!S_ISDIR(info.st_mode)) return VISErrors::failPosix(error, EINVAL);
  if (::mkdir(to.c_str(), 0755) != 0) return VISErrors::failPosix(error, errno);
  std::error_code code;
  // Names are gathered first so that the iterator is closed before the recursion; otherwise a deep
  // tree would hold one open folder for each level.
  std::vector<fs::path> names;
  for (fs::directory_iterator it(from, code), end; !code && it != end; it.increment(code)) {
    names.push_back(it->path().filename());
  }
  if (code) return VISErrors::failPosix(error, code.value());
  for (const fs::path& name : names) {
    if (!copyEntry(from / name, to / name, error)) return false;
  }
  return true;
}

bool VISBundleCopy::copyFile(const VISPath& from, const VISPath& to, bool executable,
                             VISError* error) const {
  // O_NOFOLLOW makes the open fail if the entry became a link after the lstat.
  Descriptor in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (in.get() < 0) return VISErrors::failPosix(error, errno);
  Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        executable ? 0755 : 0644));
  if (out.get() < 0) return VISErrors::failPosix(error, errno);
  std::vector<char> buffer(256 * 1024);
  while (true) {
    ssize_t read = ::read(in.get(), buffer.data(), buffer.size());
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return VISErrors::failPosix(error, errno);
    if (read == 0) break;
    const char* bytes = buffer.data();
    size_t left = static_cast<size_t>(read);
    while (left > 0) {
      ssize_t written = write_(out.get(), bytes, left);
      if (written < 0 && errno == EINTR) continue;
      // A write may take fewer bytes than offered: of 1000 with 600 written, the next round offers
      // the last 400. A result of 0 becomes EIO, as retrying it could loop forever.
      if (written <= 0) return VISErrors::failPosix(error, written < 0 ? errno : EIO);
      bytes += written;
      left -= static_cast<size_t>(written);
    }
  }
  // The umask cuts the mode given to open; under umask 077 an executable starts as 0700 and
  // becomes 0755 here.
  if (::fchmod(out.get(), executable ? 0755 : 0644) != 0) return VISErrors::failPosix(error, errno);
  if (out.close() != 0) return VISErrors::failPosix(error, errno);
  return true;
}
