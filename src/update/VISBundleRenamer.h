#pragma once

#include "update/VISBundleRenames.h"

// The renames of the system: renameat2(RENAME_EXCHANGE) and rename(2).
class VISBundleRenamer : public VISBundleRenames {
 public:
  int exchange(const VISPath& first, const VISPath& second) override;
  int rename(const VISPath& from, const VISPath& to) override;
};
