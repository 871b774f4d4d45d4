// An Orvia e-mail template as the server sends it ("Key=value" lines, Base64 names, encoded
// attachment ids, BCC keywords): reading never fails towards the caller.
#include <cstdint>
#include <string>

#include "email/VISEmailTemplate.h"
#include "fuzz/VISFuzzCheck.h"
#include "support/VISRecordingLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = visFuzzText(data, size);
  auto log = std::make_shared<vistest::VISRecordingLog>();
  VISEmailTemplate emailTemplate;
  emailTemplate.extractTemplateInformationWithText(text, log);
  for (const auto& recipients : {emailTemplate.getRecipients(), emailTemplate.getCCRecipients(),
                                 emailTemplate.getBCCRecipients()}) {
    for (const std::string& address : recipients) {
      VIS_FUZZ_CHECK(address.size() >= 2, "no address shorter than two characters");
    }
  }
  (void)emailTemplate.getSubject();
  (void)emailTemplate.getBody();
  (void)emailTemplate.getAtachments();
  (void)VISEmailTemplate::attemptDecodeBase64WithDataString(text);
  (void)VISEmailTemplate::decodeAutomationManagerIDWithEncodedString(text);
  return 0;
}
