// The name a download is saved under comes from the server's Content-Disposition header or the
// URL. Whatever they say, the name must stay a plain file name inside the download folder.
#include <cstdint>
#include <string>

#include "foundation/VISStringHelpers.h"
#include "fuzz/VISFuzzCheck.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISHTTPURLResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = visFuzzText(data, size);
  // The header's value, a line break, the URL.
  const auto parts = VISStringHelpers::componentsSeparatedByFirstOccurrenceOfString(input, "\n");
  const std::string url = parts.size() > 1 ? parts[1] : "https://orvia.test/doc";
  VISHTTPURLResponse response(200, {{"Content-Disposition", parts[0]}}, url);
  (void)response.suggestedFilename();
  (void)response.lastPathComponent();
  const std::string name = VISAutomationManagerCommunication::sanitizeFileName(
      VISAutomationManagerCommunication::filenameFromURLResponse(response));
  VIS_FUZZ_CHECK(!name.empty() && name != "." && name != "..", "a name, not a folder");
  VIS_FUZZ_CHECK(name.find('/') == std::string::npos, "no folder in the name");
  VIS_FUZZ_CHECK(name.find('\0') == std::string::npos, "no NUL in the name");
  return 0;
}
