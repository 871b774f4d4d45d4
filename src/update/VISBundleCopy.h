#pragma once

#include <sys/types.h>

#include <functional>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

// Copies an application folder (folders, plain files with their executable bit, links) to a
// name that does not exist yet. Failures carry the system's own reason ("No space left on
// device", "Read-only file system"); a copy that fails half-way is removed again.
class VISBundleCopy {
 public:
  // write(2) or a stand-in for it.
  using Write = std::function<ssize_t(int descriptor, const void* bytes, size_t size)>;

  explicit VISBundleCopy(Write write = nullptr);

  [[nodiscard]] bool copy(const VISPath& from, const VISPath& to, VISError* error = nullptr) const;

 private:
  [[nodiscard]] bool copyEntry(const VISPath& from, const VISPath& to, VISError* error) const;
  [[nodiscard]] bool copyFile(const VISPath& from, const VISPath& to, bool executable,
                              VISError* error) const;

  Write write_;
};
