#pragma once

#include <functional>
#include <string>

#include "foundation/VISTypes.h"
#include "security/VISServerIdentity.h"

class VISNSSCertificateDatabase;

// The store work of both keychain installers: duplicate checks by serial number and issuer,
// adding, and the trust settings. Its progress lines go to standard output, not to the log. A
// new one is made for every import.
class CertManager {
 public:
  // Trust of the authority: a root that may issue server certificates.
  static constexpr const char* kAuthorityTrust = "C,,";
  // Trust of the localhost certificate: a trusted server peer.
  static constexpr const char* kIdentityTrust = "P,,";

  using Printer = std::function<void(const std::string& line)>;
  explicit CertManager(Printer print = standardOutput());

  // The authority certificate's DER bytes; true when it is in the store afterwards.
  bool insertCA(const VISData& der, const VISNSSCertificateDatabase& keychain);
  // The PKCS#12 bundle (empty password); the identity read from it, also when the store holds
  // it already; none when the bundle cannot be read or stored.
  VISIdentityRef insert(const VISData& pkcs12, const VISNSSCertificateDatabase& keychain);

  // Why the last call returned false or none.
  const std::string& failureReason() const { return failureReason_; }

  static Printer standardOutput();
  // The store's nickname of the agent's copy of a certificate: "ODA_" and its SHA-1 thumbprint.
  static std::string nicknameFor(const VISData& der);

 private:
  void fail(const std::string& line, const std::string& reason);
  static std::string withStatus(const std::string& message, int status);

  Printer print_;
  std::string failureReason_;
};
