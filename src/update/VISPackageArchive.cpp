#include "update/VISPackageArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/VISErrors.h"

namespace fs = std::filesystem;

namespace {

constexpr long kArchiveErrorCode = 1002;
constexpr int kExtractFlags = ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                              ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_PERM |
                              ARCHIVE_EXTRACT_TIME;

bool fail(VISError* error, const std::string& description) {
  VISErrors::setError(error, kArchiveErrorCode, description);
  return false;
}

struct ReaderDeleter {
  void operator()(struct archive* reader) const { archive_read_free(reader); }
};
struct WriterDeleter {
  void operator()(struct archive* writer) const { archive_write_free(writer); }
};

// Entry names and hard-link targets must be relative and must not climb. libarchive refuses
// these as well; checking first gives a clear message.
bool nameStaysInside(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  for (const auto& part : fs::path(name)) {
    if (part == "..") return false;
  }
  return true;
}

bool linkStaysInside(const std::string& name, const std::string& target) {
  if (target.empty() || target.front() == '/') return false;
  fs::path resolved = (fs::path(name).parent_path() / target).lexically_normal();
  return !resolved.empty() && *resolved.begin() != "..";
}

// Why the entry may not be written, or empty text.
std::string refusal(struct archive_entry* entry) {
  const char* pathname = archive_entry_pathname(entry);
  std::string name = pathname ? pathname : "";
  if (!nameStaysInside(name)) return "entry outside the package folder: " + name;
  switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
      break;
    case AE_IFLNK: {
      const char* target = archive_entry_symlink(entry);
      if (!target || !linkStaysInside(name, target)) {
        return "link pointing outside the package folder: " + name + " -> " +
               (target ? target : "");
      }
      break;
    }
    default:
      return "special file in the package: " + name;
  }
  if (const char* hardlink = archive_entry_hardlink(entry)) {
    if (!nameStaysInside(hardlink)) return "hard link outside the package folder: " + name;
  }
  return {};
}

// Extraction resolves names against the working folder (libarchive's secure flags refuse
// absolute names), so it runs inside the target folder and restores the caller's afterwards.
class WorkingFolder {
 public:
  explicit WorkingFolder(const fs::path& folder)
      : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    entered_ = previous_ >= 0 && ::chdir(folder.c_str()) == 0;
  }
  ~WorkingFolder() {
    if (previous_ >= 0) {
      if (::fchdir(previous_) != 0) {
        // Nothing sensible is left to do; the caller's folder is gone.
      }
      ::close(previous_);
    }
  }
  bool entered() const { return entered_; }

 private:
  int previous_;
  bool entered_ = false;
};

}  // namespace

bool VISPackageArchive::extract(const VISPath& package, const VISPath& folder, VISError* error) {
  std::unique_ptr<struct archive, ReaderDeleter> reader(archive_read_new());
  std::unique_ptr<struct archive, WriterDeleter> writer(archive_write_disk_new());
  if (!reader || !writer) return fail(error, "out of memory");
  archive_read_support_filter_gzip(reader.get());
  archive_read_support_format_tar(reader.get());
  archive_write_disk_set_options(writer.get(), kExtractFlags);
  if (archive_read_open_filename(reader.get(), package.c_str(), 64 * 1024) != ARCHIVE_OK) {
    return fail(error, "cannot open the package " + package.string() + ": " +
                           archive_error_string(reader.get()));
  }
  WorkingFolder inside(folder);
  if (!inside.entered()) return fail(error, "cannot enter " + folder.string());

  struct archive_entry* entry = nullptr;
  while (true) {
    int status = archive_read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) {
      return fail(error, std::string("unreadable package: ") + archive_error_string(reader.get()));
    }
    std::string refused = refusal(entry);
    if (!refused.empty()) return fail(error, refused);
    // No set-user-id, set-group-id or sticky bits, and nothing writable by others.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
      return fail(error, std::string("refused entry: ") + archive_error_string(writer.get()));
    }
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    while ((status = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
      if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK) {
        return fail(error, std::string("cannot write: ") + archive_error_string(writer.get()));
      }
    }
    if (status != ARCHIVE_EOF) {
      return fail(error, std::string("unreadable package: ") + archive_error_string(reader.get()));
    }
    if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
      return fail(error, std::string("cannot write: ") + archive_error_string(writer.get()));
    }
  }
  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    return fail(error, std::string("cannot write: ") + archive_error_string(writer.get()));
  }
  return true;
}

bool VISPackageArchive::mount(const VISPath& package, const VISPath& parent, VISPath* mountPoint,
                              VISError* error) {
  std::string pattern = (parent / (std::string(kMountFolderPrefix) + "XXXXXX")).string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) {
    return fail(error, "cannot create a folder below " + parent.string());
  }
  VISPath folder = buffer.data();
  if (!extract(package, folder, error)) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return false;
  }
  if (mountPoint) *mountPoint = folder;
  return true;
}

bool VISPackageArchive::unmount(const VISPath& mountPoint, VISError* error) {
  if (mountPoint.filename().string().rfind(kMountFolderPrefix, 0) != 0) {
    return fail(error, "not a package folder: " + mountPoint.string());
  }
  std::error_code code;
  fs::remove_all(mountPoint, code);
  if (code) return fail(error, "cannot remove " + mountPoint.string() + ": " + code.message());
  return true;
}
