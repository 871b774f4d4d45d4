// The phrase file the server sends at login ("KEY=text" lines, \uXXXX and \n escapes), laid over
// the defaults: every phrase the agent shows comes through here.
#include <cstdint>
#include <string>

#include "foundation/VISOrviaLocalization.h"
#include "foundation/VISPhraseText.h"
#include "fuzz/VISFuzzCheck.h"
#include "support/VISRecordingLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = visFuzzText(data, size);
  VISOrviaLocalization localization([] { return false; }, nullptr);
  localization.updatePhrases(text);
  VIS_FUZZ_CHECK(
      localization.languageDictionary().size() >= VISOrviaLocalization::defaultPhrases().size(),
      "the defaults stay under the server's phrases");
  vistest::VISRecordingLog log;
  localization.logLanguageData(log);
  (void)localization.unsafeDocumentBlocked(text, text);
  (void)localization.documentOpenForEditX(text);
  (void)localization.appNameAndVersionLocalized();
  const auto lines = VISPhraseText::lines(text);
  if (lines.size() >= 2) {
    // A strict weak order: never both a < b and b < a.
    VIS_FUZZ_CHECK(!(VISPhraseText::naturalLess(lines[0], lines[1]) &&
                     VISPhraseText::naturalLess(lines[1], lines[0])),
                   "natural order is asymmetric");
    VIS_FUZZ_CHECK(!VISPhraseText::naturalLess(lines[0], lines[0]), "natural order is irreflexive");
  }
  return 0;
}
