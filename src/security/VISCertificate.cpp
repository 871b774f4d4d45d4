#include "security/VISCertificate.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

VISCertificate::VISCertificate(X509* certificate) : certificate_(certificate) {}

VISCertificate::~VISCertificate() {
  X509_free(certificate_);
}

std::shared_ptr<const VISCertificate> VISCertificate::fromDER(const VISData& der) {
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* end = cursor + der.size();
  X509* certificate = d2i_X509(nullptr, &cursor, static_cast<long>(der.size()));
  if (!certificate) return nullptr;
  if (cursor != end) {
    X509_free(certificate);
    return nullptr;
  }
  return std::make_shared<const VISCertificate>(certificate);
}

std::shared_ptr<const VISCertificate> VISCertificate::fromPEM(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  if (!bio) return nullptr;
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return certificate ? std::make_shared<const VISCertificate>(certificate) : nullptr;
}

VISData VISCertificate::der() const {
  unsigned char* bytes = nullptr;
  int length = i2d_X509(certificate_, &bytes);
  if (length <= 0) return {};
  VISData data(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
  OPENSSL_free(bytes);
  return data;
}

std::string VISCertificate::pem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  if (!bio) return {};
  std::string text;
  if (PEM_write_bio_X509(bio, certificate_) == 1) {
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    text.assign(data, static_cast<size_t>(length));
  }
  BIO_free(bio);
  return text;
}

std::optional<std::string> VISCertificate::commonName() const {
  X509_NAME* subject = X509_get_subject_name(certificate_);
  int index = subject ? X509_NAME_get_index_by_NID(subject, NID_commonName, -1) : -1;
  if (index < 0) return std::nullopt;
  ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
  unsigned char* utf8 = nullptr;
  int length = value ? ASN1_STRING_to_UTF8(&utf8, value) : -1;
  if (length < 0) return std::nullopt;
  std::string name(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  return name;
}

std::optional<std::string> VISCertificate::whyNotAnAuthority() const {
  const uint32_t flags = X509_get_extension_flags(certificate_);
  if ((flags & EXFLAG_BCONS) && !(flags & EXFLAG_CA)) return "its basicConstraints say CA:FALSE";
  if ((flags & EXFLAG_KUSAGE) && !(X509_get_key_usage(certificate_) & KU_KEY_CERT_SIGN)) {
    return "its key usage does not allow signing certificates";
  }
  if (X509_check_ca(certificate_) == 0) return "it has no basicConstraints that make it one";
  return std::nullopt;
}

bool VISCertificate::hasSerialNumberAndIssuer() const {
  const ASN1_INTEGER* serial = X509_get0_serialNumber(certificate_);
  X509_NAME* issuer = X509_get_issuer_name(certificate_);
  return serial && serial->length > 0 && issuer && X509_NAME_entry_count(issuer) > 0;
}

bool VISCertificate::hasSameSerialNumberAndIssuer(const VISCertificate& other) const {
  return ASN1_INTEGER_cmp(X509_get0_serialNumber(certificate_),
                          X509_get0_serialNumber(other.certificate_)) == 0 &&
         X509_NAME_cmp(X509_get_issuer_name(certificate_),
                       X509_get_issuer_name(other.certificate_)) == 0;
}
