#pragma once

#include <cstdint>
#include <vector>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

// The update package: a gzip-compressed tar archive whose top level holds the application
// folders, each signed (VISBundleSignature). "Mounting" extracts it into a new folder,
// "unmounting" removes that folder.
//
// A package is checked before anything of it is unpacked. It begins with the signature files of
// every application it holds (Contents/Signature/manifest.txt, then manifest.sig); they are read
// into memory and verified against the update key first. After them the package may hold only
// what a verified manifest lists, each entry of the listed kind, a file no larger than listed and
// with the listed digest, a link with the listed target, each once; and only when the free space
// of the target holds all the listed files. Anything else fails the whole package: hard links,
// devices, pipes, names outside the application folders, unlisted or repeated entries, files
// that grow past their size. Modes come from the manifest (0755 for folders and executables,
// 0644 otherwise), never from the archive.
class VISPackageArchive {
 public:
  static constexpr const char* kMountFolderPrefix = "package-";
  // Error codes: the package failed its check (its signatures or its content), or it could not
  // be read or written at all.
  static constexpr long kRefusedErrorCode = 1003;
  static constexpr long kArchiveErrorCode = 1002;

  // Extracts into a new folder "package-XXXXXX" below `parent` and hands out its path. On any
  // failure the new folder is removed again.
  [[nodiscard]] static bool mount(const VISPath& package, const VISPath& parent,
                                  const VISPath& publicKey, VISPath* mountPoint,
                                  VISError* error = nullptr);
  // Extracts into an existing empty folder with the same checks; on failure that folder may
  // hold part of the package.
  [[nodiscard]] static bool extract(const VISPath& package, const VISPath& folder,
                                    const VISPath& publicKey, VISError* error = nullptr);
  // The same checks, reading the whole package and writing nothing.
  [[nodiscard]] static bool check(const VISPath& package, const VISPath& publicKey,
                                  VISError* error = nullptr);
  // Removes a mount point made by mount.
  [[nodiscard]] static bool unmount(const VISPath& mountPoint, VISError* error = nullptr);
  // Writes a package of the application folders as they are on disk: the signature files of
  // all of them first, then each folder's entries in manifest order. Nothing is verified here
  // (a package of a changed folder is made, and fails its check later).
  [[nodiscard]] static bool pack(const VISPath& package, const std::vector<VISPath>& applications,
                                 VISError* error = nullptr);
};
