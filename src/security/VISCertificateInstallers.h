#pragma once

#include "foundation/VISTypes.h"

// Installs an authority certificate file somewhere the user's browsers look.
class VISCertificateInstallers {
 public:
  virtual ~VISCertificateInstallers() = default;
  virtual bool install(const VISPath& certificateFile) = 0;
};
