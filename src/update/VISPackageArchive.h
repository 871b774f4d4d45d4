#pragma once

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

// The update package: a gzip-compressed tar archive whose top level holds the two application
// folders. "Mounting" extracts it into a new folder, "unmounting" removes that folder.
class VISPackageArchive {
 public:
  static constexpr const char* kMountFolderPrefix = "package-";

  // Extracts into a new folder "package-XXXXXX" below `parent` and hands out its path. Entries
  // that would land outside it (absolute names, "..", writing through a link), links pointing
  // out, and device files, pipes or sockets are refused: the whole extraction fails and the
  // new folder is removed again.
  [[nodiscard]] static bool mount(const VISPath& package, const VISPath& parent,
                                  VISPath* mountPoint, VISError* error = nullptr);
  // Extracts into an existing empty folder with the same rules; on failure that folder may hold
  // what was extracted before the refused entry.
  [[nodiscard]] static bool extract(const VISPath& package, const VISPath& folder,
                                    VISError* error = nullptr);
  // Removes a mount point made by mount.
  [[nodiscard]] static bool unmount(const VISPath& mountPoint, VISError* error = nullptr);
};
