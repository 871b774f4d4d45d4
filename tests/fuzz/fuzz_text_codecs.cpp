// Base64, UTF-8, UTF-16LE and percent escapes: the codecs every name from the server and every
// page's parameter goes through. Round trips must give back what went in.
#include <cstdint>
#include <string>

#include "foundation/VISBase64.h"
#include "foundation/VISStringHelpers.h"
#include "fuzz/VISFuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input = visFuzzText(data, size);

  VISData bytes(input.begin(), input.end());
  // Any byte sequence can be encoded, so this check has no guard and holds for empty input as
  // well.
  const std::string encoded = VISBase64::encode(bytes);
  VISData decodedBytes;
  VIS_FUZZ_CHECK(VISBase64::decodeBytes(encoded, &decodedBytes) && decodedBytes == bytes,
                 "Base64 round trip");

  // Here the input plays the encoded text. Most inputs are not valid Base64, so a refusal is as
  // good as a result and only the call itself is exercised.
  for (unsigned long encoding : {VISBase64::kASCIIEncoding, VISBase64::kUTF8Encoding,
                                 VISBase64::kUTF16LittleEndianEncoding}) {
    std::string text;
    (void)VISBase64::decode(input, encoding, &text);
    (void)VISBase64::decodeIfBase64Prefix(input, encoding, &text);
  }

  // Only valid UTF-8 can be asked to come back unchanged, since malformed bytes have no code
  // points from which they could be rebuilt.
  if (VISStringHelpers::isValidUTF8(input)) {
    std::u32string codePoints;
    VIS_FUZZ_CHECK(VISStringHelpers::decodeUTF8(input, &codePoints), "valid UTF-8 decodes");
    VIS_FUZZ_CHECK(VISStringHelpers::encodeUTF8(codePoints) == input, "UTF-8 round trip");
    std::string back;
    VIS_FUZZ_CHECK(VISStringHelpers::utf16LEToUTF8(VISStringHelpers::utf8ToUTF16LE(input), &back),
                   "UTF-16LE of valid UTF-8 converts back");
    VIS_FUZZ_CHECK(back == input, "UTF-8 to UTF-16LE to UTF-8 round trip");
  }
  std::string fromUTF16;
  // Now the same bytes are taken as UTF-16LE. Once accepted they must come back byte for byte, so
  // the converter may not replace or drop a unit: 41 00 becomes "A" and then 41 00 again.
  if (VISStringHelpers::utf16LEToUTF8(input, &fromUTF16)) {
    VIS_FUZZ_CHECK(VISStringHelpers::isValidUTF8(fromUTF16), "UTF-16LE converts to valid UTF-8");
    VIS_FUZZ_CHECK(VISStringHelpers::utf8ToUTF16LE(fromUTF16) == input, "UTF-16LE round trip");
  }

  // The strict decoder yields no value when it refuses the input, and only then may the two
  // differ. For "%41" both must give "A".
  if (auto decoded = VISStringHelpers::percentDecode(input)) {
    VIS_FUZZ_CHECK(*decoded == VISStringHelpers::percentDecodeKeepingBrokenEscapes(input),
                   "both percent decoders agree on well-formed escapes");
  }
  (void)VISStringHelpers::unescapeUnicode(input);
  (void)VISStringHelpers::unescapeControlCharacters(input);
  (void)VISStringHelpers::URLEncode(input);
  (void)VISStringHelpers::toLower(input);
  (void)VISStringHelpers::trim(input);
  return 0;
}
