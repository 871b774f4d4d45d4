#include "foundation/VISFileIOWrapper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#include "foundation/VISErrors.h"
#include "foundation/VISPointerHelpers.h"

namespace fs = std::filesystem;

namespace {

[[nodiscard]] bool platformFailure(VISError* error, const std::error_code& code) {
  if (code.category() == std::generic_category() || code.category() == std::system_category()) {
    return VISErrors::failPosix(error, code.value());
  }
  VISPointerHelpers::set(error,
                         VISError::make(code.category().name(), code.value(), code.message()));
  return false;
}

// Writes all bytes, retrying after interrupted or short writes.
bool writeAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, bytes, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Copies a file or a folder with everything in it to a destination that does not exist yet. A
// copy that fails half-way is removed again, so nobody takes a partial copy for a whole one.
bool copyWhole(const VISPath& from, const VISPath& to, std::error_code* code) {
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, *code);
  if (!*code) return true;
  std::error_code ignored;
  fs::remove_all(to, ignored);
  return false;
}

int openForAppend(const VISPath& file) {
  return ::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
}

// Short whatever the file's own name: a name that is legal for the file must not make the
// temporary one too long.
std::string temporaryName() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char name[32];
  std::snprintf(name, sizeof(name), ".vis-%016llx.tmp", static_cast<unsigned long long>(random()));
  return name;
}

// Reads from `fd` until the end, failing once more than `limit` bytes have come.
bool readUpTo(int fd, std::size_t limit, VISData* data, bool* tooLarge, int* readError) {
  char buffer[65536];
  while (true) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      *readError = errno;
      return false;
    }
    if (count == 0) return true;
    if (data->size() + static_cast<std::size_t>(count) > limit) {
      *tooLarge = true;
      return false;
    }
    data->append(buffer, static_cast<std::size_t>(count));
  }
}

[[nodiscard]] bool notRegular(VISError* error, const VISPath& shown) {
  return VISErrors::fail(error, VISErrorInvalidValue, "Not a regular file: " + shown.string());
}

// Reads `path` (named `shown` in errors) when it is a regular file of at most `limit` bytes. Its
// type is checked before the open, so that no device is ever opened, and again on the descriptor,
// which is opened without blocking: a FIFO put in its place meanwhile cannot hold the caller.
bool readRegular(const VISPath& path, const VISPath& shown, std::size_t limit, int openFlags,
                 VISData* into, VISError* error) {
  struct stat before {};
  if (::stat(path.c_str(), &before) != 0) return VISErrors::failPosix(error, errno);
  if (!S_ISREG(before.st_mode)) return notRegular(error, shown);
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | openFlags);
  if (fd < 0) return VISErrors::failPosix(error, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return notRegular(error, shown);
  }
  const std::string tooLargeText =
      "The file is larger than " + std::to_string(limit) + " bytes: " + shown.string();
  if (static_cast<std::size_t>(info.st_size) > limit) {
    ::close(fd);
    return VISErrors::fail(error, VISErrorInvalidValue, tooLargeText);
  }
  VISData data;
  bool tooLarge = false;
  int readError = 0;
  // The size can grow while it is read; the limit holds for what is read.
  bool complete = readUpTo(fd, limit, &data, &tooLarge, &readError);
  ::close(fd);
  if (!complete) {
    if (!tooLarge) return VISErrors::failPosix(error, readError);
    return VISErrors::fail(error, VISErrorInvalidValue, tooLargeText);
  }
  *into = std::move(data);
  return true;
}

bool isInside(const VISPath& path, const VISPath& folder) {
  VISPath relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

bool VISFileIOWrapper::validatePath(const VISPath& path, VISError* error) {
  if (path.empty()) {
    return VISErrors::fail(error, VISErrorInvalidValue,
                           "The path must be greater than 0 characters");
  }
  return true;
}

bool VISFileIOWrapper::append(const std::string& text, const VISPath& file, VISError* error) {
  std::lock_guard<std::mutex> lock(locker_);
  if (!validatePath(file, error)) return false;
  int fd = openForAppend(file);
  if (fd < 0) {
    if (file.has_parent_path() && !createDirectoryAtPath(file.parent_path(), error)) return false;
    int created = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // The caller learns why, though the log drops it anyway.
    if (created < 0) return VISErrors::failPosix(error, errno);
    ::close(created);
    fd = openForAppend(file);
    if (fd < 0) return VISErrors::failPosix(error, errno);
  }
  bool written = writeAll(fd, text.data(), text.size());
  int writeError = errno;
  ::close(fd);
  if (!written) return VISErrors::failPosix(error, writeError);
  return true;
}

bool VISFileIOWrapper::contentsOfDirectoryAtPath(const VISPath& folder,
                                                 std::vector<std::string>* contents,
                                                 VISError* error) {
  if (!contents) {
    return VISErrors::fail(error, VISErrorMissingValue, "contents cannot be NULL");
  }
  contents->clear();
  std::error_code code;
  std::vector<std::string> names;
  fs::directory_iterator it(folder, code), end;
  for (; !code && it != end; it.increment(code)) names.push_back(it->path().filename().string());
  if (code) return platformFailure(error, code);
  *contents = std::move(names);
  return true;
}

bool VISFileIOWrapper::copyItem(const VISPath& from, const VISPath& to, VISError* error) {
  if (!validatePath(from, error) || !validatePath(to, error)) return false;
  std::error_code code;
  if (fs::exists(fs::symlink_status(to, code))) return VISErrors::failPosix(error, EEXIST);
  if (!copyWhole(from, to, &code)) return platformFailure(error, code);
  return true;
}

bool VISFileIOWrapper::createDirectoryAtPath(const VISPath& folder, VISError* error) {
  if (!validatePath(folder, error)) return false;
  std::error_code code;
  if (fs::is_directory(folder, code)) return true;
  // The missing folders, innermost first. Each is made for the user alone: the agent's folders
  // hold downloaded documents, job states and, for a moment, a private key.
  std::vector<VISPath> missing;
  for (VISPath at = folder; !at.empty(); at = at.parent_path()) {
    if (fs::exists(fs::symlink_status(at, code))) break;
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), kFolderMode) != 0 && errno != EEXIST) {
      return VISErrors::failPosix(error, errno);
    }
  }
  if (!fs::is_directory(folder, code)) return VISErrors::failPosix(error, ENOTDIR);
  return true;
}

bool VISFileIOWrapper::directoryExistsAtPath(const VISPath& path, VISError* error) {
  if (!validatePath(path, error)) return false;
  std::error_code code;
  return fs::is_directory(path, code);
}

std::vector<std::string> VISFileIOWrapper::getProfileDirectoriesForMozillaInstalledAt(
    const std::string& folder) {
  std::vector<std::string> profiles;
  std::error_code code;
  auto holdsCertificateDatabase = [](const fs::path& directory) {
    std::error_code ignored;
    return fs::is_regular_file(directory / "cert9.db", ignored) ||
           fs::is_regular_file(directory / "cert8.db", ignored);
  };
  if (folder.empty() || !fs::is_directory(folder, code)) return profiles;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, code),
      end;
  for (; !code && it != end; it.increment(code)) {
    std::error_code statusCode;
    // A linked profile folder (a profile kept on another disk) counts; the walk never descends
    // through links, so a link back up the tree cannot make it endless.
    if (!it->is_directory(statusCode)) continue;
    if (holdsCertificateDatabase(it->path())) profiles.push_back(it->path().string());
  }
  return profiles;
}

bool VISFileIOWrapper::moveItem(const VISPath& from, const VISPath& to, VISError* error) {
  if (!validatePath(from, error) || !validatePath(to, error)) return false;
  std::error_code code;
  if (!fs::exists(fs::symlink_status(from, code))) return VISErrors::failPosix(error, ENOENT);
  if (fs::exists(fs::symlink_status(to, code))) return VISErrors::failPosix(error, EEXIST);
  fs::rename(from, to, code);
  if (code.value() == EXDEV) {
    // Across file systems: copy, then remove the source.
    code.clear();
    if (copyWhole(from, to, &code)) fs::remove_all(from, code);
  }
  if (code) return platformFailure(error, code);
  return true;
}

bool VISFileIOWrapper::read(const VISPath& file, VISData* into, VISError* error) {
  if (!validatePath(file, error)) return false;
  if (!into) {
    return VISErrors::fail(error, VISErrorMissingValue, "The data out-parameter is nil");
  }
  into->clear();
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return VISErrors::failPosix(error, errno);
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return VISErrors::failPosix(error, EISDIR);
  }
  VISData data;
  char buffer[65536];
  while (true) {
    ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      if (errno == EINTR) continue;
      int readError = errno;
      ::close(fd);
      return VISErrors::failPosix(error, readError);
    }
    if (count == 0) break;
    data.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  if (data.empty()) {
    return VISErrors::fail(error, VISErrorInvalidValue, "No data was read from the path");
  }
  *into = std::move(data);
  return true;
}

bool VISFileIOWrapper::readLimitedFile(const VISPath& file, std::size_t limit, VISData* into,
                                       VISError* error) {
  if (!validatePath(file, error)) return false;
  if (!into) {
    return VISErrors::fail(error, VISErrorMissingValue, "The data out-parameter is nil");
  }
  into->clear();
  return readRegular(file, file, limit, 0, into, error);
}

bool VISFileIOWrapper::readRegularFile(const VISPath& file, const VISPath& folder,
                                       std::size_t limit, VISData* into, VISError* error) {
  if (!validatePath(file, error) || !validatePath(folder, error)) return false;
  if (!into) {
    return VISErrors::fail(error, VISErrorMissingValue, "The data out-parameter is nil");
  }
  into->clear();
  std::error_code code;
  VISPath resolved = fs::canonical(file, code);
  if (code) return platformFailure(error, code);
  VISPath within = fs::canonical(folder, code);
  if (code) return platformFailure(error, code);
  if (!isInside(resolved, within)) {
    return VISErrors::fail(error, VISErrorInvalidValue,
                           "The file leads out of " + within.string() + ": " + resolved.string());
  }
  // The links are resolved already; one that appears meanwhile is not followed.
  if (!readRegular(resolved, file, limit, O_NOFOLLOW, into, error)) return false;
  if (into->empty()) {
    return VISErrors::fail(error, VISErrorInvalidValue, "No data was read from the path");
  }
  return true;
}

bool VISFileIOWrapper::removeItemAtPath(const VISPath& path, VISError* error) {
  if (!validatePath(path, error)) return false;
  std::error_code code;
  if (!fs::exists(fs::symlink_status(path, code))) return VISErrors::failPosix(error, ENOENT);
  fs::remove_all(path, code);
  if (code) return platformFailure(error, code);
  return true;
}

bool VISFileIOWrapper::rename(const VISPath& file, const std::string& newFilename,
                              VISPath* updatedUrl, VISError* error) {
  if (!validatePath(file, error)) return false;
  if (newFilename.empty() || newFilename.find('/') != std::string::npos || newFilename == "." ||
      newFilename == "..") {
    // The new name stays inside the file's folder.
    return VISErrors::fail(error, VISErrorInvalidValue,
                           "The new file name is not valid: " + newFilename);
  }
  VISPath target = file.parent_path() / (newFilename + file.extension().string());
  if (!moveItem(file, target, error)) return false;
  VISPointerHelpers::set(updatedUrl, target);
  return true;
}

bool VISFileIOWrapper::setAttributes(int16_t permissions, const VISPath& path, VISError* error) {
  if (permissions < 0) {
    return VISErrors::fail(error, VISErrorNegativeValue, "The attributes are less than zero");
  }
  if (!validatePath(path, error)) return false;
  if (::chmod(path.c_str(), static_cast<mode_t>(permissions) & 07777) != 0) {
    return VISErrors::failPosix(error, errno);
  }
  return true;
}

bool VISFileIOWrapper::subpathsOfDirectoryAtPath(const VISPath& folder,
                                                 std::vector<std::string>* contents,
                                                 VISError* error) {
  if (!contents) {
    return VISErrors::fail(error, VISErrorMissingValue, "contents cannot be NULL");
  }
  contents->clear();
  std::error_code code;
  std::vector<std::string> paths;
  fs::recursive_directory_iterator it(folder, code), end;
  for (; !code && it != end; it.increment(code)) {
    paths.push_back(it->path().lexically_relative(folder).string());
  }
  if (code) return platformFailure(error, code);
  *contents = std::move(paths);
  return true;
}

bool VISFileIOWrapper::write(const VISData& data, const VISPath& path, VISError* error) {
  if (!validatePath(path, error)) return false;
  // The temporary file lies in the same folder, so the rename never crosses file systems
  // and a reader sees either the old file or the whole new one.
  VISPath folder = path.has_parent_path() ? path.parent_path() : VISPath(".");
  VISPath temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    temporary = folder / temporaryName();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    return VISErrors::fail(error, VISErrorInvalidValue,
                           "The writeToFile did not complete successfully");
  }
  struct stat existing {};
  if (::stat(path.c_str(), &existing) == 0) ::fchmod(fd, existing.st_mode & 07777);
  bool ok = writeAll(fd, data.data(), data.size()) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return VISErrors::fail(error, VISErrorInvalidValue,
                           "The writeToFile did not complete successfully");
  }
  // The rename itself is durable only once the folder is flushed.
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}
