#pragma once

#include <memory>
#include <string>
#include <vector>

// The TLS identity the local HTTPS server presents: the localhost certificate and its private
// key, followed by any further certificates of its chain, all PEM text held in memory.
struct VISServerIdentity {
  std::string certificatePEM;
  std::string privateKeyPEM;
  std::vector<std::string> chainPEM;

  // The identity reference of the security system wrapper: shared, and its key text is wiped
  // from memory when the last holder lets go.
  static std::shared_ptr<const VISServerIdentity> makeShared(VISServerIdentity identity);
};

using VISIdentityRef = std::shared_ptr<const VISServerIdentity>;
