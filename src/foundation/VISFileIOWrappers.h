#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

// All file and folder access goes through this interface. Paths are validated first: an empty
// path fails with 1002 "The path must be greater than 0 characters". Platform errors keep
// their own domain (NSPOSIXErrorDomain with errno).
class VISFileIOWrappers {
 public:
  virtual ~VISFileIOWrappers() = default;
  // Appends the UTF-8 text; creates the file and its folders on demand. Serialised by the
  // instance's own lock.
  [[nodiscard]] virtual bool append(const std::string& text, const VISPath& file,
                                    VISError* error = nullptr) = 0;
  // Names of the direct entries. A null `contents` fails with 1000 "contents cannot be NULL".
  [[nodiscard]] virtual bool contentsOfDirectoryAtPath(const VISPath& folder,
                                                       std::vector<std::string>* contents,
                                                       VISError* error = nullptr) = 0;
  [[nodiscard]] virtual bool copyItem(const VISPath& from, const VISPath& to,
                                      VISError* error = nullptr) = 0;
  // With every missing parent; each folder it makes is the user's alone (0700).
  [[nodiscard]] virtual bool createDirectoryAtPath(const VISPath& folder,
                                                   VISError* error = nullptr) = 0;
  [[nodiscard]] virtual bool directoryExistsAtPath(const VISPath& path,
                                                   VISError* error = nullptr) = 0;
  // Every folder below `folder` that directly holds "cert8.db" or "cert9.db".
  virtual std::vector<std::string> getProfileDirectoriesForMozillaInstalledAt(
      const std::string& folder) = 0;
  [[nodiscard]] virtual bool moveItem(const VISPath& from, const VISPath& to,
                                      VISError* error = nullptr) = 0;
  // The whole file; `into` must be given. No data fails with 1002.
  [[nodiscard]] virtual bool read(const VISPath& file, VISData* into,
                                  VISError* error = nullptr) = 0;
  // The file, after its links are followed, when it is a regular file of at most `limit`
  // bytes; an empty file gives empty data. Anything else (a FIFO, a device, a folder, a larger
  // file) fails with 1002 and the reason, without opening a device or waiting on a FIFO. For
  // files that come from outside the agent's own folders (settings, a user's file).
  [[nodiscard]] virtual bool readLimitedFile(const VISPath& file, std::size_t limit, VISData* into,
                                             VISError* error = nullptr) = 0;
  // Like read, for a file that is, after its links are followed, a regular file inside
  // `folder` of at most `limit` bytes. Anything else (a FIFO, a device, a folder, a link that
  // leads out of `folder`, a larger file) fails with 1002 and the reason, without waiting on it.
  [[nodiscard]] virtual bool readRegularFile(const VISPath& file, const VISPath& folder,
                                             std::size_t limit, VISData* into,
                                             VISError* error = nullptr) = 0;
  [[nodiscard]] virtual bool removeItemAtPath(const VISPath& path, VISError* error = nullptr) = 0;
  // Renames within the folder keeping the extension: /x/R.docx + "R (ODA-0001)" ->
  // /x/R (ODA-0001).docx.
  [[nodiscard]] virtual bool rename(const VISPath& file, const std::string& newFilename,
                                    VISPath* updatedUrl, VISError* error = nullptr) = 0;
  // POSIX permission bits; negative fails with 1001 "The attributes are less than zero".
  [[nodiscard]] virtual bool setAttributes(int16_t permissions, const VISPath& path,
                                           VISError* error = nullptr) = 0;
  [[nodiscard]] virtual bool subpathsOfDirectoryAtPath(const VISPath& folder,
                                                       std::vector<std::string>* contents,
                                                       VISError* error = nullptr) = 0;
  // Replaces the file atomically (temporary file, fsync, rename). A new file is the user's
  // alone (0600); a replaced one keeps its mode.
  [[nodiscard]] virtual bool write(const VISData& data, const VISPath& path,
                                   VISError* error = nullptr) = 0;
};
