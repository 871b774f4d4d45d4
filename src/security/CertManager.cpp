#include "security/CertManager.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <cstdio>
#include <iostream>
#include <mutex>

#include "security/VISCertificate.h"
#include "security/VISNSSCertificateDatabase.h"

namespace {

struct ParsedBundle {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  STACK_OF(X509) * chain = nullptr;
  ParsedBundle() = default;
  ParsedBundle(const ParsedBundle&) = delete;
  ParsedBundle& operator=(const ParsedBundle&) = delete;
  ~ParsedBundle() { reset(); }
  void reset() {
    EVP_PKEY_free(key);
    X509_free(certificate);
    sk_X509_pop_free(chain, X509_free);
    key = nullptr;
    certificate = nullptr;
    chain = nullptr;
  }
};

// PKCS12_parse with the password; 0 on success, else OpenSSL's error code.
unsigned long parseBundle(const VISData& bytes, const char* password, ParsedBundle* parsed) {
  ERR_clear_error();
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(bytes.data());
  parsed->reset();
  PKCS12* bundle = d2i_PKCS12(nullptr, &cursor, static_cast<long>(bytes.size()));
  if (!bundle) {
    unsigned long code = ERR_peek_last_error();
    return code ? code : 1;
  }
  int parsedOK = PKCS12_parse(bundle, password, &parsed->key, &parsed->certificate, &parsed->chain);
  PKCS12_free(bundle);
  if (parsedOK == 1) return 0;
  unsigned long code = ERR_peek_last_error();
  return code ? code : 1;
}

std::string openSSLMessage(unsigned long code) {
  const char* reason = ERR_reason_error_string(code);
  return reason ? reason : "the bundle cannot be read";
}

std::string keyPEM(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_secmem());
  if (!bio) bio = BIO_new(BIO_s_mem());
  std::string text;
  if (PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1) {
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    text.assign(data, static_cast<size_t>(length));
  }
  BIO_free(bio);
  return text;
}

}  // namespace

CertManager::CertManager(Printer print) : print_(std::move(print)) {}

CertManager::Printer CertManager::standardOutput() {
  return [](const std::string& line) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    std::cout << line << std::endl;
  };
}

std::string CertManager::nicknameFor(const VISData& der) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(der.data()), der.size(), digest);
  std::string nickname = "ODA_";
  char pair[3];
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02X", byte);
    nickname += pair;
  }
  return nickname;
}

void CertManager::fail(const std::string& line, const std::string& reason) {
  print_(line);
  failureReason_ = reason;
}

std::string CertManager::withStatus(const std::string& message, int status) {
  return message + " (status: " + std::to_string(status) + ")";
}

bool CertManager::insertCA(const VISData& der, const VISNSSCertificateDatabase& keychain) {
  VISCertificateRef certificate = VISCertificate::fromDER(der);
  if (!certificate) {
    fail("Error: Unable to create CA certificate from data.", "The data is no DER certificate");
    return false;
  }
  if (!certificate->hasSerialNumberAndIssuer()) {
    fail("Error: Could not read serial number or issuer from certificate.",
         "The certificate has no serial number or issuer");
    return false;
  }
  // A server certificate trusted as a root would let its holder pass for any server.
  if (std::optional<std::string> reason = certificate->whyNotAnAuthority()) {
    fail("Error: The certificate is not a certificate authority: " + *reason + ".",
         "The certificate is not a certificate authority: " + *reason);
    return false;
  }
  if (keychain.nicknameOf(*certificate)) {
    print_("CA Certificate already exists in the keychain. No action needed. ✅");
    return true;
  }
  std::string nickname = nicknameFor(der);
  keychain.remove(nickname);
  // Added without trust first: a certificate whose trust setting fails stays untrusted.
  VISNSSCertificateDatabase::Result added = keychain.add(nickname, der, ",,");
  if (!added.succeeded()) {
    std::string line = "Error adding CA certificate to keychain: ";
    if (!added.message.empty()) line += withStatus(added.message, added.status);
    fail(line, withStatus(added.message, added.status));
    return false;
  }
  print_("CA Certificate successfully added to keychain.");
  VISNSSCertificateDatabase::Result trusted = keychain.setTrust(nickname, kAuthorityTrust);
  if (!trusted.succeeded()) {
    fail("Error setting trust for CA certificate: " + withStatus(trusted.message, trusted.status),
         withStatus(trusted.message, trusted.status));
    return false;
  }
  print_("CA Certificate trust settings applied successfully. ✅");
  return true;
}

VISIdentityRef CertManager::insert(const VISData& pkcs12,
                                   const VISNSSCertificateDatabase& keychain) {
  print_("Insert Identity Certificate");
  ParsedBundle parsed;
  unsigned long code = parseBundle(pkcs12, "", &parsed);
  if (ERR_GET_REASON(code) == PKCS12_R_MAC_VERIFY_FAILURE) {
    // An empty password is written either as no password or as the empty text.
    print_("Retrying import with a potentially different passphrase format...");
    code = parseBundle(pkcs12, nullptr, &parsed);
  }
  if (code != 0) {
    std::string message = openSSLMessage(code);
    if (ERR_GET_REASON(code) == PKCS12_R_MAC_VERIFY_FAILURE) {
      message = "the bundle is protected by a password (" + message + ")";
    }
    fail("Error importing identity: " + withStatus(message, static_cast<int>(code)),
         withStatus(message, static_cast<int>(code)));
    return nullptr;
  }
  if (!parsed.key || !parsed.certificate ||
      X509_check_private_key(parsed.certificate, parsed.key) != 1) {
    failureReason_ = "The bundle holds no certificate with its private key";
    return nullptr;
  }
  X509_up_ref(parsed.certificate);
  VISCertificate certificate(parsed.certificate);
  VISServerIdentity identity;
  identity.certificatePEM = certificate.pem();
  identity.privateKeyPEM = keyPEM(parsed.key);
  VISIdentityRef shared = VISServerIdentity::makeShared(std::move(identity));

  if (keychain.nicknameOf(certificate)) {
    print_("Identity already exists in the keychain.");
    return shared;
  }
  VISNSSCertificateDatabase::Result imported = keychain.importPKCS12(pkcs12, "");
  if (!imported.succeeded()) {
    fail("Error importing identity: " + withStatus(imported.message, imported.status),
         withStatus(imported.message, imported.status));
    return nullptr;
  }
  print_("Identity import successful.");
  std::optional<std::string> nickname = keychain.nicknameOf(certificate);
  if (!nickname) {
    print_("Could not extract certificate from identity to set trust.");
    return shared;
  }
  print_("Successfully extracted certificate from identity.");
  VISNSSCertificateDatabase::Result trusted = keychain.setTrust(*nickname, kIdentityTrust);
  if (trusted.succeeded()) {
    print_("Identity certificate trust settings applied successfully. ✅");
  } else {
    print_("Error setting trust for identity certificate: " +
           withStatus(trusted.message, trusted.status));
  }
  return shared;
}
