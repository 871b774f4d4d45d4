#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "security/VISServerIdentity.h"

// Prepares the certificates of one local web service when its Orvia server is reached over
// HTTPS: fetches them from the server, installs them, and hands the identity to the local
// server. One manager per web service.
class VISCryptographyManagers {
 public:
  virtual ~VISCryptographyManagers() = default;
  // Fetches "ca.cer" and "localhost.pfx" for the session.
  [[nodiscard]] virtual bool downloadCertificates(VISError* error = nullptr) = 0;
  // True when the localhost identity is in place (isSecure becomes true).
  virtual bool installCertificates() = 0;
  virtual bool isSecure() const = 0;
  // The identity for the HTTPS server, or none before installCertificates succeeded and after
  // releaseIdentity.
  virtual std::optional<VISServerIdentity> getServerCertificates() = 0;
  // Gives up the identity (its key leaves the manager's memory); isSecure stays as it was, so a
  // server started afterwards fails rather than falling back to plain HTTP.
  virtual void releaseIdentity() = 0;
};
