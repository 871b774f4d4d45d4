#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"
#include "security/VISCertificate.h"
#include "security/VISServerIdentity.h"
#include "security/VISTrustPolicy.h"

// The agent's only door to the certificate stores and certificate fields. Stateless; every
// operation is synchronous and may be called from any thread. Errors it makes carry code 1011.
class VISSecuritySystemWrappers {
 public:
  enum class Field { IssuerName, ValidityNotBefore, ValidityNotAfter };
  using Date = std::chrono::system_clock::time_point;

  virtual ~VISSecuritySystemWrappers() = default;
  // The identity's certificate; fails with 1011 when there is no identity or certificate.
  [[nodiscard]] virtual bool copyIdentity(const VISIdentityRef& identity,
                                          VISCertificateRef* certificate,
                                          VISError* error = nullptr) = 0;
  // "Unknown" without a certificate or a common name.
  virtual std::string getCertificateCommonName(const VISCertificateRef& certificate) = 0;
  virtual std::optional<Date> getCertificateDate(const VISCertificateRef& certificate,
                                                 Field key) = 0;
  // SHA-1 of the DER form in upper-case hexadecimal: 40 characters, or 59 with a blank between
  // the pairs.
  virtual std::optional<std::string> getCertificateThumbprint(const VISCertificateRef& certificate,
                                                              bool withDelimiters) = 0;
  // The value of the field's first entry; "(Unknown)" when missing.
  virtual std::string getCertificateString(const VISCertificateRef& certificate, Field key) = 0;
  // Adds the certificate to the shared store without trust; the tool's status.
  virtual int32_t importCertificate(const VISCertificateRef& certificate) = 0;
  // Adds the DER certificate file to the shared store, trusted to issue server certificates.
  [[nodiscard]] virtual bool importCACertificate(const VISPath& file,
                                                 VISError* error = nullptr) = 0;
  // Imports the PKCS#12 file (empty password) into the shared store; the identity read from it.
  [[nodiscard]] virtual bool importIdentity(const std::optional<VISPath>& file,
                                            VISIdentityRef* identity,
                                            VISError* error = nullptr) = 0;
  // Whether the certificate verifies up to the anchor (the only anchor) under the policy.
  virtual bool isCertificateTrusted(const VISCertificateRef& certificate,
                                    const VISCertificateRef& anchor,
                                    const VISTrustPolicy& policy) = 0;
  // The DER certificate of the file; none for PEM or anything else.
  virtual VISCertificateRef loadCertificate(const std::optional<VISPath>& file) = 0;
  // Trusts the stored certificate to issue server certificates.
  [[nodiscard]] virtual bool setCertificateTrustSettings(const VISCertificateRef& certificate,
                                                         VISError* error = nullptr) = 0;
  // The message of an OpenSSL status; none for other numbers.
  virtual std::optional<std::string> errorMessageForCode(int32_t status) = 0;
};
