/*
 * Reads and writes packages: gzip-compressed tar archives of signed application folders. A package
 * begins with a manifest and signature for each application; the reader verifies these first and
 * then holds every later entry to them, so one pass can both check and write. Checking runs the
 * same reader without a target folder, and mounting extracts into a fresh temporary folder that
 * unmounting removes. The packer must keep the order the reader relies on, all signature pairs
 * before any content. Files are written while they are being hashed, so a failed extraction can
 * leave part of its output in the target folder.
 */
#include "update/VISPackageArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/VISErrors.h"
#include "foundation/VISStringHelpers.h"
#include "update/VISBundleSignature.h"

namespace fs = std::filesystem;

namespace {

using Entries = VISBundleSignature::Entries;

// The two SECURE flags make the disk writer refuse to write through a link or to a name with "..",
// a second barrier behind the name checks below. PERM applies the given modes exactly instead of
// narrowing them by the umask.
constexpr int kExtractFlags = ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                              ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME;
// Room a folder, a link or the last block of a file may take beyond the bytes themselves.
constexpr std::uint64_t kEntryOverhead = 4096;

// Used when reading, writing or the library fails. refuse() has a code of its own for a package
// whose content breaks the rules, so a caller can tell the two apart.
bool fail(VISError* error, const std::string& description) {
  return VISErrors::fail(error, VISPackageArchive::kArchiveErrorCode, description);
}

bool refuse(VISError* error, const std::string& description) {
  return VISErrors::fail(error, VISPackageArchive::kRefusedErrorCode,
                         "the package fails its check: " + description);
}

// The archive library may give no text at all with an error.
std::string archiveText(struct archive* handle) {
  const char* text = handle ? archive_error_string(handle) : nullptr;
  return text && *text ? std::string(text) : std::string("the archive library gave no reason");
}

// These deleters free the library's handles on every early return. They drop any error that
// closing reports, so a writer must be closed explicitly before success is claimed.
struct ReaderDeleter {
  void operator()(struct archive* reader) const { archive_read_free(reader); }
};
struct WriterDeleter {
  void operator()(struct archive* writer) const { archive_write_free(writer); }
};
struct EntryDeleter {
  void operator()(struct archive_entry* entry) const { archive_entry_free(entry); }
};
struct DigestDeleter {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// A name is relative, climbs nowhere and has no empty or "." parts.
bool plainName(const std::string& name) {
  if (name.empty() || name.front() == '/') return false;
  for (const auto& part : fs::path(name)) {
    // A trailing slash appears here as an empty last part, so "a/" fails; run() strips such
    // slashes from entry names beforehand.
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

// Works on the text alone, so it needs nothing on disk. For the link "Contents/MacOS/run", the
// target "../Resources/x" resolves to "Contents/Resources/x" and passes, while "../../../x"
// resolves to "../x" and fails.
bool linkStaysInside(const std::string& relative, const std::string& target) {
  if (target.empty() || target.front() == '/') return false;
  fs::path resolved = (fs::path(relative).parent_path() / target).lexically_normal();
  return !resolved.empty() && *resolved.begin() != "..";
}

std::string signaturePath(const std::string& application, const char* file) {
  return application + "/" + VISBundleSignature::kSignatureFolder + "/" + file;
}

// The application of a manifest entry's name "<name>.app/Contents/Signature/manifest.txt".
std::optional<std::string> manifestApplication(const std::string& name) {
  const std::string suffix = std::string("/") + VISBundleSignature::kSignatureFolder + "/" +
                             VISBundleSignature::kManifestName;
  if (name.size() <= suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return std::nullopt;
  }
  std::string application = name.substr(0, name.size() - suffix.size());
  // The application must be a single path part with something before ".app":
  // "A.app/Contents/Signature/manifest.txt" gives "A.app", while the same path below another
  // folder, or below a bare ".app", gives nothing.
  if (application.find('/') != std::string::npos || !plainName(application) ||
      application.size() <= 4 || application.compare(application.size() - 4, 4, ".app") != 0) {
    return std::nullopt;
  }
  return application;
}

// A running digest, so that a file of any size is hashed block by block without being held in
// memory.
class Sha256 {
 public:
  Sha256() : context_(EVP_MD_CTX_new()) {
    EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr);
  }
  void add(const void* bytes, size_t size) { EVP_DigestUpdate(context_.get(), bytes, size); }
  // Hashes a hole in a sparse file as the zeros it stands for, in pieces of at most 64 KiB: 150000
  // zeros go in as 65536, 65536 and 18928.
  void addZeros(std::uint64_t count) {
    static const char zeros[65536] = {};
    while (count > 0) {
      size_t part = static_cast<size_t>(std::min<std::uint64_t>(count, sizeof zeros));
      add(zeros, part);
      count -= part;
    }
  }
  // Ends the digest, so it may be called only once and nothing can be added afterwards. The text
  // is compared directly with a manifest's digest and must therefore have the same form, high
  // digit of each byte first.
  std::string hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_.get(), digest, &length);
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
      text += VISStringHelpers::hexDigit(digest[i] >> 4, true);
      text += VISStringHelpers::hexDigit(digest[i], true);
    }
    return text;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestDeleter> context_;
};

// One pass over a package: signatures first, then the listed entries, written below `folder`
// when there is one.
class PackageReader {
 public:
  PackageReader(const VISPath& package, const VISPath& publicKey, std::optional<VISPath> folder)
      : package_(package), publicKey_(publicKey), folder_(std::move(folder)) {
    // The entries are written by absolute name, and the archive library refuses a name with a
    // link anywhere in it: the folder is named without links.
    std::error_code code;
    if (folder_) {
      // If the folder cannot be resolved, for instance because it does not exist, the path stays
      // as it was given.
      VISPath resolved = fs::canonical(*folder_, code);
      if (!code) folder_ = resolved;
    }
  }

  // Goes through two phases that never return to the first: leading manifest and signature pairs,
  // then content. Without a folder no writer is made, and the same checks run without touching the
  // disk.
  bool run(VISError* error) {
    reader_.reset(archive_read_new());
    if (!reader_) return fail(error, "out of memory");
    archive_read_support_filter_gzip(reader_.get());
    archive_read_support_format_tar(reader_.get());
    if (folder_) {
      writer_.reset(archive_write_disk_new());
      if (!writer_) return fail(error, "out of memory");
      archive_write_disk_set_options(writer_.get(), kExtractFlags);
    }
    if (archive_read_open_filename(reader_.get(), package_.c_str(), 64 * 1024) != ARCHIVE_OK) {
      return fail(error, "cannot open the package " + package_.string() + ": " +
                             archiveText(reader_.get()));
    }
    struct archive_entry* entry = nullptr;
    bool signatures = true;
    while (true) {
      int status = archive_read_next_header(reader_.get(), &entry);
      if (status == ARCHIVE_EOF) break;
      // Even a mere warning from the library ends the read here; only a header read without
      // complaint is used.
      if (status != ARCHIVE_OK) {
        return fail(error, "unreadable package: " + archiveText(reader_.get()));
      }
      const char* pathname = archive_entry_pathname(entry);
      // Tar names folders with a slash at the end, but the manifest lookup needs them without:
      // "A.app/Contents/" becomes "A.app/Contents". A missing name becomes empty and is refused by
      // plainName().
      std::string name = pathname ? pathname : "";
      while (name.size() > 1 && name.back() == '/') name.pop_back();
      if (signatures) {
        if (std::optional<std::string> application = manifestApplication(name)) {
          if (!readSignature(*application, entry, error)) return false;
          continue;
        }
        // The first entry that is not a manifest closes the signature phase for good. A manifest
        // that turns up later goes to readContent(), which refuses it.
        signatures = false;
        if (!beginContent(error)) return false;
      }
      if (!readContent(name, entry, error)) return false;
    }
    // Reached with the flag still set when the package held nothing after its signatures, or
    // nothing at all. beginContent() then still has to refuse an empty package or write the
    // signature files.
    if (signatures && !beginContent(error)) return false;
    if (!complete(error)) return false;
    // Closing completes work the disk writer has put off, such as final folder permissions, and is
    // the last chance to see a write error.
    if (writer_ && archive_write_close(writer_.get()) != ARCHIVE_OK) {
      return fail(error, "cannot write: " + archiveText(writer_.get()));
    }
    return true;
  }

 private:
  // What is known of one signed application. The paths in `entries` and `seen` are relative to the
  // application folder; `seen` collects those already met, which exposes both duplicates and gaps.
  struct Application {
    std::string manifest;
    std::string signature;
    Entries entries;
    std::set<std::string> seen;
  };

  // The bytes of a small entry (at most `limit`), holes read as zeros.
  bool readSmall(struct archive_entry* entry, const std::string& name, std::uint64_t limit,
                 std::string* bytes, VISError* error) {
    // A hard link carries another entry's name instead of bytes of its own, so it cannot serve as
    // a manifest or signature.
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry)) {
      return refuse(error, "not a plain file: " + name);
    }
    // The size comes from the package and decides how much memory is allocated next, so it has to
    // be checked against the limit first.
    if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0 ||
        static_cast<std::uint64_t>(archive_entry_size(entry)) > limit) {
      return refuse(error, "larger than a signature file may be: " + name);
    }
    bytes->assign(static_cast<size_t>(archive_entry_size(entry)), '\0');
    la_ssize_t read = archive_read_data(reader_.get(), bytes->data(), bytes->size());
    // A short read counts as a failure too, even where the library reports no error; archiveText()
    // then supplies a stock reason.
    if (read < 0 || static_cast<size_t>(read) != bytes->size()) {
      return fail(error, "unreadable package: " + archiveText(reader_.get()));
    }
    return true;
  }

  // Consumes two entries: the manifest whose header run() has just read, and the signature that
  // must follow it directly.
  bool readSignature(const std::string& application, struct archive_entry* entry, VISError* error) {
    const std::string manifestName = signaturePath(application, VISBundleSignature::kManifestName);
    // A second manifest would otherwise replace the list that the first one set up.
    if (applications_.count(application)) return refuse(error, "appears twice: " + manifestName);
    Application read;
    if (!readSmall(entry, manifestName, VISBundleSignature::kManifestLimit, &read.manifest,
                   error)) {
      return false;
    }
    const std::string signatureName =
        signaturePath(application, VISBundleSignature::kSignatureName);
    // Moves `entry` on to the signature, so the manifest's bytes must have been read by now.
    int status = archive_read_next_header(reader_.get(), &entry);
    if (status != ARCHIVE_OK) {
      if (status == ARCHIVE_EOF) return refuse(error, "no signature after " + manifestName);
      return fail(error, "unreadable package: " + archiveText(reader_.get()));
    }
    const char* pathname = archive_entry_pathname(entry);
    if (!pathname || signatureName != pathname) {
      return refuse(error, "no signature after " + manifestName);
    }
    if (!readSmall(entry, signatureName, VISBundleSignature::kSignatureLimit, &read.signature,
                   error)) {
      return false;
    }
    VISError problem;
    // The order matters: the signature is checked first, and the parser sees the text only if it
    // was signed by the given key.
    if (!VISBundleSignature::verifyManifestSignature(read.manifest, read.signature, publicKey_,
                                                     &problem) ||
        !VISBundleSignature::parseManifest(read.manifest, &read.entries, &problem)) {
      return refuse(error, problem.description + ": " + application);
    }
    // The only place that fills the map, so every application found there later has a verified and
    // parsed manifest.
    applications_[application] = std::move(read);
    return true;
  }

  // Every manifest has been verified: check the room, then write the signature files.
  bool beginContent(VISError* error) {
    if (applications_.empty()) {
      return refuse(error, "it does not begin with the signed manifests of its applications");
    }
    if (!folder_) return true;
    std::uint64_t needed = 0;
    for (const auto& [name, application] : applications_) {
      // An estimate from signed sizes, made before anything is written. A manifest of 1000 bytes,
      // a signature of 64 and one listed file of 10000 need 1064 + 3 * 4096 + 10000 + 4096 = 27448
      // bytes.
      needed += application.manifest.size() + application.signature.size() + 3 * kEntryOverhead;
      for (const auto& [path, entry] : application.entries) needed += entry.size + kEntryOverhead;
    }
    struct statvfs space {};
    if (::statvfs(folder_->c_str(), &space) != 0) {
      return fail(error, "cannot read the free space of " + folder_->string());
    }
    // f_bavail counts the blocks open to ordinary users, without the share reserved for root, in
    // units of f_frsize. The cast makes the product 64 bits wide.
    const std::uint64_t available = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    if (needed > available) {
      return fail(error, "No space left on device: the package needs " + std::to_string(needed) +
                             " bytes, " + folder_->string() + " has " + std::to_string(available) +
                             " free");
    }
    // The signature files come from memory, as the reader has already moved past them. The disk
    // writer creates the folders above them, for which no entry has been written yet.
    for (const auto& [name, application] : applications_) {
      if (!writeBytes(signaturePath(name, VISBundleSignature::kManifestName), application.manifest,
                      error) ||
          !writeBytes(signaturePath(name, VISBundleSignature::kSignatureName),
                      application.signature, error)) {
        return false;
      }
    }
    return true;
  }

  // Builds a new entry instead of passing on the package's own, so that only the name, type and
  // mode chosen here reach the disk; owner, times and special mode bits in the package have no
  // effect. Needs `folder_` to be set.
  std::unique_ptr<struct archive_entry, EntryDeleter> diskEntry(const std::string& name,
                                                                unsigned type, unsigned perm) {
    std::unique_ptr<struct archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), (*folder_ / name).c_str());
    archive_entry_set_filetype(entry.get(), type);
    archive_entry_set_perm(entry.get(), perm);
    return entry;
  }

  bool writeHeader(struct archive_entry* entry, VISError* error) {
    if (archive_write_header(writer_.get(), entry) != ARCHIVE_OK) {
      return fail(error, "cannot write " + std::string(archive_entry_pathname(entry)) + ": " +
                             archiveText(writer_.get()));
    }
    return true;
  }

  bool finishEntry(VISError* error) {
    if (archive_write_finish_entry(writer_.get()) != ARCHIVE_OK) {
      return fail(error, "cannot write: " + archiveText(writer_.get()));
    }
    return true;
  }

  bool writeBytes(const std::string& name, const std::string& bytes, VISError* error) {
    auto entry = diskEntry(name, AE_IFREG, 0644);
    // The size must be known before the header is written, because the disk writer cuts off data
    // beyond it.
    archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
    if (!writeHeader(entry.get(), error)) return false;
    if (archive_write_data(writer_.get(), bytes.data(), bytes.size()) !=
        static_cast<la_ssize_t>(bytes.size())) {
      return fail(error, "cannot write " + name + ": " + archiveText(writer_.get()));
    }
    return finishEntry(error);
  }

  // The tests build on each other: kind, name, application, manifest line, first appearance, and
  // matching type. Only an entry that passes them all is handed on to be written.
  bool readContent(const std::string& name, struct archive_entry* entry, VISError* error) {
    // The library keeps a hard link as a property beside the file type, so the type test below
    // would not reliably catch one.
    if (const char* target = archive_entry_hardlink(entry)) {
      return refuse(error, "a hard link in the package: " + name + " -> " + target);
    }
    const unsigned type = archive_entry_filetype(entry);
    const char kind = type == AE_IFDIR ? 'D' : type == AE_IFREG ? 'F' : type == AE_IFLNK ? 'L' : 0;
    if (kind == 0) return refuse(error, "a special file in the package: " + name);
    if (!plainName(name)) return refuse(error, "a name outside the application folders: " + name);
    // "A.app/Contents/Info" splits into the application "A.app" and the relative path
    // "Contents/Info". A name without a slash is the application folder itself, with an empty
    // relative path.
    const size_t slash = name.find('/');
    const std::string application = name.substr(0, slash);
    auto found = applications_.find(application);
    if (found == applications_.end()) {
      return refuse(error, "not part of a signed application: " + name);
    }
    const std::string relative = slash == std::string::npos ? "" : name.substr(slash + 1);
    if (relative.empty() || relative == VISBundleSignature::kSignatureFolder) {
      // The application folder itself and its signature folder carry nothing of their own.
      if (type != AE_IFDIR) return refuse(error, "not a folder: " + name);
      return true;
    }
    // The genuine manifest and signature were consumed in the first phase, so whatever arrives
    // here under that folder is an extra.
    if (relative.rfind(std::string(VISBundleSignature::kSignatureFolder) + "/", 0) == 0) {
      return refuse(error, "an unsigned file in the signature folder: " + name);
    }
    Application& owner = found->second;
    auto listed = owner.entries.find(relative);
    if (listed == owner.entries.end()) {
      return refuse(error, "not listed in the signed manifest: " + name);
    }
    if (!owner.seen.insert(relative).second) return refuse(error, "appears twice: " + name);
    if (kind != listed->second.type) {
      return refuse(error, "not the kind of entry its manifest lists: " + name);
    }
    switch (kind) {
      case 'D':
        return writeFolder(name, error);
      case 'L':
        return readLink(name, relative, listed->second, entry, error);
      default:
        return readFile(name, listed->second, entry, error);
    }
  }

  bool writeFolder(const std::string& name, VISError* error) {
    // In a check nothing is left to do for a folder: its name and kind have already been matched.
    if (!writer_) return true;
    auto made = diskEntry(name, AE_IFDIR, 0755);
    return writeHeader(made.get(), error) && finishEntry(error);
  }

  bool readLink(const std::string& name, const std::string& relative,
                const VISBundleSignature::Entry& listed, struct archive_entry* entry,
                VISError* error) {
    const char* target = archive_entry_symlink(entry);
    if (!target || VISBundleSignature::sha256(target) != listed.digest) {
      return refuse(error, "a link that differs from its manifest: " + name);
    }
    // Being signed is not enough: a link that matches its manifest is still refused when it leads
    // out of the application.
    if (!linkStaysInside(relative, target)) {
      return refuse(error, "a link pointing outside its application: " + name);
    }
    if (!writer_) return true;
    auto made = diskEntry(name, AE_IFLNK, 0755);
    archive_entry_set_symlink(made.get(), target);
    return writeHeader(made.get(), error) && finishEntry(error);
  }

  // Hashes and writes each block in the same step, so the verdict comes only after the last one.
  // On failure the part already written stays until the caller removes the folder.
  bool readFile(const std::string& name, const VISBundleSignature::Entry& listed,
                struct archive_entry* entry, VISError* error) {
    // Refuses an oversized file before anything of it is written. One that is too small passes
    // here and fails the final comparison.
    if (!archive_entry_size_is_set(entry) || archive_entry_size(entry) < 0 ||
        static_cast<std::uint64_t>(archive_entry_size(entry)) > listed.size) {
      return refuse(error, "larger than its signed size: " + name + " (" +
                               std::to_string(archive_entry_size(entry)) + " bytes, signed " +
                               std::to_string(listed.size) + ")");
    }
    const std::uint64_t size = static_cast<std::uint64_t>(archive_entry_size(entry));
    if (writer_) {
      auto made = diskEntry(name, AE_IFREG, listed.executable ? 0755 : 0644);
      archive_entry_set_size(made.get(), static_cast<la_int64_t>(size));
      if (!writeHeader(made.get(), error)) return false;
    }
    Sha256 digest;
    std::uint64_t hashed = 0;
    const void* block = nullptr;
    size_t length = 0;
    la_int64_t offset = 0;
    int status;
    while ((status = archive_read_data_block(reader_.get(), &block, &length, &offset)) ==
           ARCHIVE_OK) {
      // The digest can only move forward, so a block that starts before the hashed position is
      // refused, as is one that ends beyond the signed size. Both are tested before the block is
      // hashed or written.
      if (offset < 0 || static_cast<std::uint64_t>(offset) < hashed ||
          static_cast<std::uint64_t>(offset) + length > listed.size) {
        return refuse(error, "grows past its signed size: " + name);
      }
      // Blocks of a sparse file may skip ahead. With 4096 bytes hashed, a block of 512 at offset
      // 8192 first adds 4096 zeros and moves the position to 8704; if the file has 10000 bytes,
      // the last 1296 zeros are added after the loop.
      digest.addZeros(static_cast<std::uint64_t>(offset) - hashed);
      digest.add(block, length);
      hashed = static_cast<std::uint64_t>(offset) + length;
      if (writer_ && archive_write_data_block(writer_.get(), block, length, offset) != ARCHIVE_OK) {
        return fail(error, "cannot write " + name + ": " + archiveText(writer_.get()));
      }
    }
    // The loop also stops on errors and warnings; only the end-of-file status means that all the
    // data has been seen.
    if (status != ARCHIVE_EOF) {
      return fail(error, "unreadable package: " + archiveText(reader_.get()));
    }
    if (hashed < size) digest.addZeros(size - hashed);  // a hole at the end
    if (size != listed.size || digest.hex() != listed.digest) {
      return refuse(error, "a file that differs from its manifest: " + name);
    }
    return !writer_ || finishEntry(error);
  }

  // The checks on single entries cannot notice one that is absent. This one does, by looking for
  // every manifest line, folders and links included, among the paths seen.
  bool complete(VISError* error) {
    for (const auto& [name, application] : applications_) {
      for (const auto& [path, entry] : application.entries) {
        if (!application.seen.count(path)) return refuse(error, "missing: " + name + "/" + path);
      }
    }
    return true;
  }

  VISPath package_;
  VISPath publicKey_;
  std::optional<VISPath> folder_;
  std::unique_ptr<struct archive, ReaderDeleter> reader_;
  // Stays null in a check; the writing steps for content test it, or `folder_`, before they touch
  // the disk.
  std::unique_ptr<struct archive, WriterDeleter> writer_;
  std::map<std::string, Application> applications_;
};

bool readWhole(const fs::path& file, std::string* into) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream bytes;
  // An empty file sets the fail bit on `bytes`, not on `in`. Only `in` is tested, so an empty file
  // counts as read and gives an empty string.
  bytes << in.rdbuf();
  if (in.bad()) return false;
  *into = bytes.str();
  return true;
}

// Used in the order open(), add() for each entry, close(). Entries land in the package in the
// order they are added.
class PackageWriter {
 public:
  bool open(const VISPath& package, VISError* error) {
    writer_.reset(archive_write_new());
    if (!writer_) return fail(error, "out of memory");
    // The restricted pax format writes plain tar headers and adds extended ones only where an
    // entry needs them, such as for a very long name.
    if (archive_write_add_filter_gzip(writer_.get()) != ARCHIVE_OK ||
        archive_write_set_format_pax_restricted(writer_.get()) != ARCHIVE_OK ||
        archive_write_open_filename(writer_.get(), package.c_str()) != ARCHIVE_OK) {
      return fail(error, "cannot write " + package.string() + ": " + archiveText(writer_.get()));
    }
    return true;
  }

  bool add(const std::string& name, const fs::path& path, VISError* error) {
    std::error_code code;
    // Does not follow links, so a link is packed as a link and not as the file it points to.
    fs::file_status status = fs::symlink_status(path, code);
    if (code) return fail(error, "cannot read " + path.string() + ": " + code.message());
    std::unique_ptr<struct archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), name.c_str());
    // Fixed owner numbers keep the account that packs out of the package.
    archive_entry_set_uid(entry.get(), 0);
    archive_entry_set_gid(entry.get(), 0);
    std::string bytes;
    switch (status.type()) {
      case fs::file_type::directory:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        archive_entry_set_perm(entry.get(), 0755);
        break;
      case fs::file_type::symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_perm(entry.get(), 0755);
        archive_entry_set_symlink(entry.get(), fs::read_symlink(path, code).c_str());
        break;
      case fs::file_type::regular: {
        if (!readWhole(path, &bytes)) return fail(error, "cannot read " + path.string());
        // Only the owner's executable bit counts, and the mode is reduced to two values: 0750 is
        // packed as 0755, 0640 as 0644.
        const bool executable = (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), executable ? 0755 : 0644);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
        break;
      }
      default:
        return fail(error, "a special file cannot be packed: " + path.string());
    }
    // `bytes` stays empty for folders, links and empty files, which consist of a header alone.
    if (archive_write_header(writer_.get(), entry.get()) != ARCHIVE_OK ||
        (!bytes.empty() && archive_write_data(writer_.get(), bytes.data(), bytes.size()) !=
                               static_cast<la_ssize_t>(bytes.size()))) {
      return fail(error, "cannot pack " + name + ": " + archiveText(writer_.get()));
    }
    return true;
  }

  // Writes the end of the archive and what the compressor still holds, so a full disk may show up
  // only here.
  bool close(VISError* error) {
    if (archive_write_close(writer_.get()) != ARCHIVE_OK) {
      return fail(error, "cannot write the package: " + archiveText(writer_.get()));
    }
    return true;
  }

 private:
  std::unique_ptr<struct archive, WriterDeleter> writer_;
};

// The entries below an application folder in manifest order, its signature folder left out.
bool entriesOf(const fs::path& application, std::vector<fs::path>* entries, VISError* error) {
  std::error_code code;
  const fs::path excluded = VISBundleSignature::kSignatureFolder;
  // The iterator does not enter linked folders by default, so a link to a folder yields a single
  // entry. An error in opening or advancing ends the loop and is reported after it.
  for (auto it = fs::recursive_directory_iterator(application, code);
       !code && it != fs::recursive_directory_iterator(); it.increment(code)) {
    fs::path relative = it->path().lexically_relative(application);
    if (relative == excluded) {
      it.disable_recursion_pending();
      continue;
    }
    entries->push_back(relative);
  }
  if (code) return fail(error, "cannot read " + application.string() + ": " + code.message());
  // The order in which a directory is read is arbitrary; sorting makes it repeatable and puts a
  // folder before its content, as "Contents" sorts before "Contents/Info".
  std::sort(entries->begin(), entries->end(), [](const fs::path& a, const fs::path& b) {
    return a.generic_string() < b.generic_string();
  });
  return true;
}

}  // namespace

bool VISPackageArchive::extract(const VISPath& package, const VISPath& folder,
                                const VISPath& publicKey, VISError* error) {
  return PackageReader(package, publicKey, folder).run(error);
}

bool VISPackageArchive::check(const VISPath& package, const VISPath& publicKey, VISError* error) {
  return PackageReader(package, publicKey, std::nullopt).run(error);
}

bool VISPackageArchive::mount(const VISPath& package, const VISPath& parent,
                              const VISPath& publicKey, VISPath* mountPoint, VISError* error) {
  std::string pattern = (parent / (std::string(kMountFolderPrefix) + "XXXXXX")).string();
  // mkdtemp writes the generated name over the six X characters, so it needs a writable buffer
  // with a terminating zero. The folder it makes is open to its owner only.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) {
    return fail(error, "cannot create a folder below " + parent.string());
  }
  VISPath folder = buffer.data();
  if (!extract(package, folder, publicKey, error)) {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return false;
  }
  if (mountPoint) *mountPoint = folder;
  return true;
}

bool VISPackageArchive::unmount(const VISPath& mountPoint, VISError* error) {
  // Guards the recursive removal below: a path whose last part lacks the prefix that mount() gives
  // its folders is never deleted.
  if (mountPoint.filename().string().rfind(kMountFolderPrefix, 0) != 0) {
    return fail(error, "not a package folder: " + mountPoint.string());
  }
  std::error_code code;
  fs::remove_all(mountPoint, code);
  if (code) return fail(error, "cannot remove " + mountPoint.string() + ": " + code.message());
  return true;
}

bool VISPackageArchive::pack(const VISPath& package, const std::vector<VISPath>& applications,
                             VISError* error) {
  PackageWriter writer;
  // Tested before open(), so that a call without applications creates no package file.
  if (applications.empty()) return fail(error, "no application to pack");
  if (!writer.open(package, error)) return false;
  std::vector<VISPath> folders;
  for (VISPath folder : applications) {
    folder = folder.lexically_normal();
    // A path ending in a slash has an empty file name: "dist/A.app/" becomes "dist/A.app", whose
    // last part then serves as the name in the package.
    if (folder.filename().empty()) folder = folder.parent_path();
    folders.push_back(folder);
  }
  // The pairs of all applications go in before any content, each manifest directly followed by its
  // signature, because the reader accepts no other order. An application that has not been signed
  // fails here.
  for (const VISPath& application : folders) {
    const std::string name = application.filename().string();
    for (const char* file :
         {VISBundleSignature::kManifestName, VISBundleSignature::kSignatureName}) {
      if (!writer.add(signaturePath(name, file),
                      application / VISBundleSignature::kSignatureFolder / file, error)) {
        return false;
      }
    }
  }
  for (const VISPath& application : folders) {
    std::vector<fs::path> entries;
    if (!entriesOf(application, &entries, error)) return false;
    const std::string name = application.filename().string();
    for (const fs::path& relative : entries) {
      if (!writer.add(name + "/" + relative.generic_string(), application / relative, error)) {
        return false;
      }
    }
  }
  return writer.close(error);
}
