#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/VISTypes.h"

struct x509_st;

// One X.509 certificate held in memory: the certificate reference of the security system
// wrapper. Immutable once made; shared between its holders.
class VISCertificate {
 public:
  // None unless the bytes are exactly one DER-encoded certificate (PEM text is refused).
  static std::shared_ptr<const VISCertificate> fromDER(const VISData& der);
  // The first certificate of PEM text; none without one.
  static std::shared_ptr<const VISCertificate> fromPEM(const std::string& pem);

  // Takes over one reference of the certificate.
  explicit VISCertificate(x509_st* certificate);
  ~VISCertificate();
  VISCertificate(const VISCertificate&) = delete;
  VISCertificate& operator=(const VISCertificate&) = delete;

  x509_st* x509() const { return certificate_; }
  VISData der() const;
  std::string pem() const;
  // The subject's common name; none when the subject has none.
  std::optional<std::string> commonName() const;
  // Why the certificate cannot issue others (basicConstraints CA:FALSE, a key usage without
  // certificate signing, no basicConstraints at all); none for a certificate authority.
  std::optional<std::string> whyNotAnAuthority() const;
  // False when the serial number or the issuer is missing (an empty issuer name counts as
  // missing): such a certificate cannot be recognised in a store.
  bool hasSerialNumberAndIssuer() const;
  // Equal serial numbers and equal issuers in their canonical (normalised) form.
  bool hasSameSerialNumberAndIssuer(const VISCertificate& other) const;

 private:
  x509_st* certificate_;
};

using VISCertificateRef = std::shared_ptr<const VISCertificate>;
