#pragma once

#include <memory>

#include "security/CertManager.h"
#include "security/VISNSSTools.h"
#include "security/VISSecuritySystemWrappers.h"

class VISSystemWrappers;

// OpenSSL for the certificate fields and trust evaluation; the user's shared NSS database
// (sql:$HOME/.pki/nssdb) as the keychain, changed by CertManager through the NSS tools.
class VISSecuritySystemWrapper : public VISSecuritySystemWrappers {
 public:
  // `print` receives CertManager's progress lines (standard output by default).
  VISSecuritySystemWrapper(std::shared_ptr<VISSystemWrappers> system, VISNSSTools tools = {},
                           CertManager::Printer print = CertManager::standardOutput());

  [[nodiscard]] bool copyIdentity(const VISIdentityRef& identity, VISCertificateRef* certificate,
                                  VISError* error = nullptr) override;
  std::string getCertificateCommonName(const VISCertificateRef& certificate) override;
  std::optional<Date> getCertificateDate(const VISCertificateRef& certificate, Field key) override;
  std::optional<std::string> getCertificateThumbprint(const VISCertificateRef& certificate,
                                                      bool withDelimiters) override;
  std::string getCertificateString(const VISCertificateRef& certificate, Field key) override;
  int32_t importCertificate(const VISCertificateRef& certificate) override;
  [[nodiscard]] bool importCACertificate(const VISPath& file, VISError* error = nullptr) override;
  [[nodiscard]] bool importIdentity(const std::optional<VISPath>& file, VISIdentityRef* identity,
                                    VISError* error = nullptr) override;
  bool isCertificateTrusted(const VISCertificateRef& certificate, const VISCertificateRef& anchor,
                            const VISTrustPolicy& policy) override;
  VISCertificateRef loadCertificate(const std::optional<VISPath>& file) override;
  [[nodiscard]] bool setCertificateTrustSettings(const VISCertificateRef& certificate,
                                                 VISError* error = nullptr) override;
  std::optional<std::string> errorMessageForCode(int32_t status) override;

 private:
  // The shared database; none with error 1011 and the reason when it cannot be opened.
  std::unique_ptr<class VISNSSCertificateDatabase> openKeychain(VISError* error);

  std::shared_ptr<VISSystemWrappers> system_;
  VISNSSTools tools_;
  CertManager::Printer print_;
};
