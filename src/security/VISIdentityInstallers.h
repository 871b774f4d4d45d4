#pragma once

#include <optional>

#include "foundation/VISTypes.h"
#include "security/VISServerIdentity.h"

// Installs the localhost identity (a PKCS#12 file) and hands it out.
class VISIdentityInstallers {
 public:
  virtual ~VISIdentityInstallers() = default;
  virtual bool installServerCertificate(const std::optional<VISPath>& file,
                                        VISIdentityRef* keychainIdentity) = 0;
};
