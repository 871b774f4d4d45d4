/*
 * Reads certificate fields and evaluates trust with OpenSSL in memory, and changes the user's
 * shared NSS database through CertManager and the NSS tools. The object keeps its collaborators
 * and nothing else: each operation on the store opens the database anew and lets it go on return.
 * Failures come back as an error object where the method takes one, as a status from
 * importCertificate, and as a placeholder or an empty result from the field readers. A certificate
 * has to be in the store before setCertificateTrustSettings can trust it.
 */
#include "security/VISSecuritySystemWrapper.h"

#include <openssl/err.h>
#include <openssl/sha.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>

#include "foundation/VISErrors.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISSystemWrappers.h"
#include "security/VISNSSCertificateDatabase.h"

namespace {

// An empty file is no failure: it gives true with empty data. The target is written without a null
// test, so callers must pass one.
bool readWholeFile(const VISPath& file, VISData* data) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), {});
  return !in.bad();
}

std::string statusText(const VISNSSCertificateDatabase::Result& result) {
  return std::to_string(result.status) + " " + result.message;
}

}  // namespace

VISSecuritySystemWrapper::VISSecuritySystemWrapper(std::shared_ptr<VISSystemWrappers> system,
                                                   VISNSSTools tools, CertManager::Printer print)
    : system_(std::move(system)), tools_(std::move(tools)), print_(std::move(print)) {}

// Opens the store for the methods that report through an error object. When it returns none the
// error is already filled, so those callers just return false and keep the reason.
std::unique_ptr<VISNSSCertificateDatabase> VISSecuritySystemWrapper::openKeychain(VISError* error) {
  VISNSSCertificateDatabase::Result result;
  auto keychain = VISNSSCertificateDatabase::openShared(system_, tools_, &result);
  if (!keychain) {
    // The fixed text first; why after it (a missing tool with its package, say).
    VISErrors::setError(error, VISErrorPlatformFailure,
                        "Unable to access the default keychain." +
                            (result.message.empty() ? std::string() : " " + result.message));
  }
  return keychain;
}

bool VISSecuritySystemWrapper::copyIdentity(const VISIdentityRef& identity,
                                            VISCertificateRef* certificate, VISError* error) {
  // A missing identity and one whose PEM text yields no certificate fail on the same path and
  // differ just in the message. The caller's certificate is not touched then.
  VISCertificateRef found = identity ? VISCertificate::fromPEM(identity->certificatePEM) : nullptr;
  if (!found) {
    return VISErrors::fail(error, VISErrorPlatformFailure,
                           identity
                               ? "Cannot get the certificate from the identity: -1 the identity "
                                 "holds no certificate"
                               : "Cannot get the certificate from the identity: -1 there is no "
                                 "identity");
  }
  VISPointerHelpers::set(certificate, found);
  return true;
}

std::string VISSecuritySystemWrapper::getCertificateCommonName(
    const VISCertificateRef& certificate) {
  std::optional<std::string> name = certificate ? certificate->commonName() : std::nullopt;
  return name.value_or("Unknown");
}

std::optional<VISSecuritySystemWrappers::Date> VISSecuritySystemWrapper::getCertificateDate(
    const VISCertificateRef& certificate, Field key) {
  // The issuer is no date; without this test it would fall through to the end of validity below.
  if (!certificate || key == Field::IssuerName) return std::nullopt;
  const ASN1_TIME* time = key == Field::ValidityNotBefore ? X509_get0_notBefore(certificate->x509())
                                                          : X509_get0_notAfter(certificate->x509());
  tm parts{};
  // The null test matters: given no time, ASN1_TIME_to_tm fills in the current time, which would
  // pass for a validity date.
  if (!time || ASN1_TIME_to_tm(time, &parts) != 1) return std::nullopt;
  // The broken-down time is in UTC, hence timegm; mktime would shift the date by the machine's
  // time zone.
  return std::chrono::system_clock::from_time_t(timegm(&parts));
}

std::optional<std::string> VISSecuritySystemWrapper::getCertificateThumbprint(
    const VISCertificateRef& certificate, bool withDelimiters) {
  if (!certificate) return std::nullopt;
  VISData der = certificate->der();
  if (der.empty()) return std::nullopt;
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(der.data()), der.size(), digest);
  std::string text;
  // Two digits, a blank and the terminating zero fill the four bytes exactly.
  char pair[4];
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, withDelimiters ? "%02X " : "%02X", byte);
    text += pair;
  }
  // Twenty bytes at three characters make 60; without the trailing blank 59 remain.
  if (withDelimiters) text.pop_back();
  return text;
}

std::string VISSecuritySystemWrapper::getCertificateString(const VISCertificateRef& certificate,
                                                           Field key) {
  if (!certificate || key != Field::IssuerName) return "(Unknown)";
  X509_NAME* issuer = X509_get_issuer_name(certificate->x509());
  if (!issuer || X509_NAME_entry_count(issuer) == 0) return "(Unknown)";
  // Entry 0 is whichever attribute the issuer lists first, not necessarily its common name: an
  // issuer of C=US, CN=Root gives "US".
  ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(issuer, 0));
  unsigned char* utf8 = nullptr;
  // OpenSSL allocates the converted text, so it is copied and then released below. A negative
  // length means failure and leaves nothing to free.
  int length = value ? ASN1_STRING_to_UTF8(&utf8, value) : -1;
  if (length < 0) return "(Unknown)";
  std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

// Reports by status alone, so it opens the store itself and not through openKeychain. A missing
// certificate gives -1, and a store that does not open gives the status of that attempt.
int32_t VISSecuritySystemWrapper::importCertificate(const VISCertificateRef& certificate) {
  if (!certificate) return -1;
  VISNSSCertificateDatabase::Result result;
  auto keychain = VISNSSCertificateDatabase::openShared(system_, tools_, &result);
  if (!keychain) return result.status;
  VISData der = certificate->der();
  // The three NSS trust fields (SSL, e-mail, object signing) stay empty, so the certificate is
  // stored but not trusted. Its nickname is derived from the DER bytes.
  return keychain->add(CertManager::nicknameFor(der), der, ",,").status;
}

bool VISSecuritySystemWrapper::importCACertificate(const VISPath& file, VISError* error) {
  VISData data;
  if (file.empty() || !readWholeFile(file, &data)) {
    return VISErrors::fail(error, VISErrorPlatformFailure,
                           "Unable to read the CA certificate data file.");
  }
  auto keychain = openKeychain(error);
  if (!keychain) return false;
  CertManager manager(print_);
  if (!manager.insertCA(data, *keychain)) {
    return VISErrors::fail(
        error, VISErrorPlatformFailure,
        "The certificate manager failed to import and trust the CA certificate: " +
            manager.failureReason());
  }
  return true;
}

bool VISSecuritySystemWrapper::importIdentity(const std::optional<VISPath>& file,
                                              VISIdentityRef* identity, VISError* error) {
  // Cleared first, so that a failure further down leaves the caller with no identity instead of an
  // older one.
  VISPointerHelpers::set(identity, nullptr);
  if (!file || file->empty()) {
    return VISErrors::fail(error, VISErrorPlatformFailure, "The certificate data path is nil.");
  }
  VISData data;
  if (!readWholeFile(*file, &data)) {
    return VISErrors::fail(error, VISErrorPlatformFailure,
                           "Unable to read the certificate data file.");
  }
  auto keychain = openKeychain(error);
  if (!keychain) return false;
  CertManager manager(print_);
  VISIdentityRef imported = manager.insert(data, *keychain);
  if (!imported) {
    // The reason (a password on the bundle, a store that refused it) goes to the caller's log.
    return VISErrors::fail(
        error, VISErrorPlatformFailure,
        "The certificate manager could not import the identity: " + manager.failureReason());
  }
  VISPointerHelpers::set(identity, imported);
  return true;
}

bool VISSecuritySystemWrapper::isCertificateTrusted(const VISCertificateRef& certificate,
                                                    const VISCertificateRef& anchor,
                                                    const VISTrustPolicy& policy) {
  if (!certificate || !anchor) return false;
  X509_STORE* store = X509_STORE_new();
  X509_STORE_CTX* context = X509_STORE_CTX_new();
  // The extra certificates offered for building the chain. The stack borrows the anchor without
  // taking a reference, so it is released with sk_X509_free, which leaves its elements alone; the
  // store takes a reference of its own.
  STACK_OF(X509)* chain = sk_X509_new_null();
  bool trusted = false;
  // A failed allocation or setup step leaves the answer at false. The three free functions below
  // accept null, so one clean-up serves every outcome.
  if (store && context && chain && X509_STORE_add_cert(store, anchor->x509()) == 1 &&
      sk_X509_push(chain, anchor->x509()) > 0 &&
      X509_STORE_CTX_init(context, store, certificate->x509(), chain) == 1) {
    X509_VERIFY_PARAM* parameters = X509_STORE_CTX_get0_param(context);
    // The anchor need not be self-signed: any certificate given as anchor ends the chain.
    X509_VERIFY_PARAM_set_flags(parameters, X509_V_FLAG_PARTIAL_CHAIN);
    if (policy.purpose == VISTrustPolicy::Purpose::SSLServer) {
      X509_STORE_CTX_set_purpose(context, X509_PURPOSE_SSL_SERVER);
    }
    // With a host name the verification also fails when the certificate does not cover that host;
    // without one its names are not compared.
    if (policy.hostName) X509_VERIFY_PARAM_set1_host(parameters, policy.hostName->c_str(), 0);
    trusted = X509_verify_cert(context) == 1;
  }
  sk_X509_free(chain);
  X509_STORE_CTX_free(context);
  X509_STORE_free(store);
  return trusted;
}

VISCertificateRef VISSecuritySystemWrapper::loadCertificate(const std::optional<VISPath>& file) {
  VISData data;
  if (!file || file->empty() || !readWholeFile(*file, &data)) return nullptr;
  return VISCertificate::fromDER(data);
}

bool VISSecuritySystemWrapper::setCertificateTrustSettings(const VISCertificateRef& certificate,
                                                           VISError* error) {
  // This first value stands when there is no certificate, because the store is not opened then.
  // Otherwise opening the store and setting the trust fill the result in turn, and the single test
  // below covers each way to fail.
  VISNSSCertificateDatabase::Result result{-1, "there is no certificate"};
  auto keychain =
      certificate ? VISNSSCertificateDatabase::openShared(system_, tools_, &result) : nullptr;
  if (keychain) {
    // Trust is set by nickname, so the certificate's entry is looked up in the store. One that was
    // not imported before has none and ends with -1.
    std::optional<std::string> nickname = keychain->nicknameOf(*certificate);
    result = nickname
                 ? keychain->setTrust(*nickname, CertManager::kAuthorityTrust)
                 : VISNSSCertificateDatabase::Result{-1, "the certificate is not in the store"};
  }
  if (!result.succeeded()) {
    return VISErrors::fail(
        error, VISErrorPlatformFailure,
        "Cannot mark certificate as trusted for domain user.  Error: " + statusText(result));
  }
  return true;
}

std::optional<std::string> VISSecuritySystemWrapper::errorMessageForCode(int32_t status) {
  // Zero is success and has no message.
  if (status == 0) return std::nullopt;
  const char* reason = ERR_reason_error_string(static_cast<unsigned long>(status));
  if (!reason) return std::nullopt;
  return std::string(reason);
}
