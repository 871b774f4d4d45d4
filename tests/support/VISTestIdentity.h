/*
 * Builds a throwaway key and certificate in memory with OpenSSL and returns both as PEM text, so
 * that TLS tests need no stored key. The certificate is filled in field by field, signed with its
 * own key and only then written out.
 */
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <string>

#include "security/VISCryptographyManagers.h"

namespace vistest {

// A self-signed localhost identity (P-256, subjectAltName DNS:localhost), made fresh, as an
// offered localhost.pfx would hold it.
inline VISServerIdentity makeLocalhostIdentity() {
  // Runs a PEM writer against a memory buffer and returns what it wrote.
  auto pemOf = [](auto write) {
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio);
    char* data = nullptr;
    // data points into the BIO's own memory, so the text is copied before BIO_free.
    long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<size_t>(length));
    BIO_free(bio);
    return text;
  };
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* certificate = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
  // Valid from now for 3600 seconds, one hour.
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // Issuer equal to subject is what makes the certificate self-signed in name; the signature below
  // uses the matching key.
  X509_set_issuer_name(certificate, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* names =
      X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "DNS:localhost");
  // Adds a copy, so the extension is still ours to free.
  X509_add_ext(certificate, names, -1);
  X509_EXTENSION_free(names);
  // The signature covers the fields set above, so it has to come after all of them.
  X509_sign(certificate, key, EVP_sha256());
  VISServerIdentity identity;
  identity.certificatePEM = pemOf([&](BIO* bio) { PEM_write_bio_X509(bio, certificate); });
  identity.privateKeyPEM = pemOf(
      [&](BIO* bio) { PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr); });
  X509_free(certificate);
  EVP_PKEY_free(key);
  return identity;
}

}  // namespace vistest
