#pragma once

#include <optional>
#include <string>

// The policy reference of the security system wrapper: what a certificate is trusted for.
struct VISTrustPolicy {
  enum class Purpose { SSLServer, Any };
  Purpose purpose = Purpose::SSLServer;
  // Checked against the certificate's names when given.
  std::optional<std::string> hostName;

  static VISTrustPolicy sslServer(std::optional<std::string> hostName = std::nullopt) {
    return VISTrustPolicy{Purpose::SSLServer, std::move(hostName)};
  }
};
