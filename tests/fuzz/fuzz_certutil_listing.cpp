// What certutil prints when it lists a database, and the certificates it prints or a server
// hands over (PEM or DER): read to find a certificate the store already holds.
#include <cstdint>
#include <string>

#include "fuzz/VISFuzzCheck.h"
#include "security/VISCertificate.h"
#include "security/VISNSSCertificateDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = visFuzzText(data, size);
  for (const std::string& name : VISNSSCertificateDatabase::parseNicknames(text)) {
    VIS_FUZZ_CHECK(!name.empty(), "a nickname is never empty");
    VIS_FUZZ_CHECK(name.find('\n') == std::string::npos, "a nickname is one line");
  }
  if (auto certificate = VISCertificate::fromPEM(text)) {
    (void)certificate->commonName();
    if (certificate->hasSerialNumberAndIssuer()) {
      VIS_FUZZ_CHECK(certificate->hasSameSerialNumberAndIssuer(*certificate),
                     "a certificate is recognised as itself");
    }
  }
  if (auto certificate = VISCertificate::fromDER(VISData(text.begin(), text.end()))) {
    (void)certificate->commonName();
    if (certificate->hasSerialNumberAndIssuer()) {
      VIS_FUZZ_CHECK(certificate->hasSameSerialNumberAndIssuer(*certificate),
                     "a certificate is recognised as itself");
    }
  }
  return 0;
}
