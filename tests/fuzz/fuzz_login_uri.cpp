// A varnorvia URI as a page or the command line hands it over: read as a URL, then built into a
// login command (query parameters, Base64 names, the session id). Whatever is accepted must be
// usable as it is: a session id that travels in a cookie, a port range, and a saved form that
// reads back the same.
#include <cstdint>
#include <string>

#include "app/VISAutomationManagerLoginCommandInfo.h"
#include "app/VISURL.h"
#include "fuzz/VISFuzzCheck.h"
#include "json/VISJsonSerializer.h"
#include "support/VISRecordingLog.h"

namespace {

bool isCookieOctet(unsigned char c) {
  return c == 0x21 || (c >= 0x23 && c <= 0x2B) || (c >= 0x2D && c <= 0x3A) ||
         (c >= 0x3C && c <= 0x5B) || (c >= 0x5D && c <= 0x7E);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VISAutomationManagerLoginCommandInfo::registerClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = visFuzzText(data, size);
  if (auto url = VISURL::parse(text)) {
    for (const std::string& component : url->pathComponents()) (void)component.size();
  }
  VISCommandContext collaborators;
  collaborators.log = std::make_shared<vistest::VISRecordingLog>();
  VISError error;
  auto login = VISAutomationManagerLoginCommandInfo::initWithURL(text, collaborators, &error);
  if (!login) return 0;
  for (unsigned char c : login->sessionId()) {
    VIS_FUZZ_CHECK(isCookieOctet(c), "an accepted session id can travel in a cookie");
  }
  VIS_FUZZ_CHECK(login->portFrom() <= login->portTo(), "the port range is a range");
  const std::string saved = VISJsonSerializer::jsonText(*login);
  auto again = VISJsonSerializer::deserializeObject<VISAutomationManagerLoginCommandInfo>(saved);
  VIS_FUZZ_CHECK(again != nullptr, "a saved login reads back");
  VIS_FUZZ_CHECK(VISJsonSerializer::jsonText(*again) == saved, "a saved login reads back the same");
  return 0;
}
