#pragma once

#include "foundation/VISTypes.h"

// The renames a bundle swap is made of. Each answers 0 or the errno of its failure.
class VISBundleRenames {
 public:
  virtual ~VISBundleRenames() = default;
  // Swaps the two names in one step (renameat2 with RENAME_EXCHANGE); EINVAL, ENOSYS or
  // EOPNOTSUPP where the file system cannot.
  virtual int exchange(const VISPath& first, const VISPath& second) = 0;
  // Renames to a name that does not exist (EEXIST when it does).
  virtual int rename(const VISPath& from, const VISPath& to) = 0;
};
