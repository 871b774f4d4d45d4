#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/VISError.h"

// The TLS identity the local HTTPS server presents: the localhost certificate and its private
// key, followed by any further certificates of its chain, all PEM text held in memory.
struct VISServerIdentity {
  std::string certificatePEM;
  std::string privateKeyPEM;
  std::vector<std::string> chainPEM;
};

// Prepares the certificates of one local web service when its Orvia server is reached over
// HTTPS: fetches them from the server, installs them, and hands the identity to the local
// server. One manager per web service.
class VISCryptographyManagers {
 public:
  virtual ~VISCryptographyManagers() = default;
  // Fetches "ca.cer" and "localhost.pfx" for the session.
  virtual bool downloadCertificates(VISError* error = nullptr) = 0;
  // True when the localhost identity is in place (isSecure becomes true).
  virtual bool installCertificates() = 0;
  virtual bool isSecure() const = 0;
  // The identity for the HTTPS server, or none before installCertificates succeeded.
  virtual std::optional<VISServerIdentity> getServerCertificates() = 0;
  // Gives up the identity; the manager is not secure afterwards.
  virtual void releaseIdentity() = 0;
};
