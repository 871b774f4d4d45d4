/*
 * Swaps or moves paths with direct system calls and hands back errno as the result.
 */
#include "update/VISBundleRenamer.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

int VISBundleRenamer::exchange(const VISPath& first, const VISPath& second) {
  if (::renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0) {
    return 0;
  }
  return errno;
}

int VISBundleRenamer::rename(const VISPath& from, const VISPath& to) {
  struct stat existing {};
  // rename(2) would replace an existing file, so a taken name is refused first, even a dangling
  // link.
  if (::lstat(to.c_str(), &existing) == 0) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}
