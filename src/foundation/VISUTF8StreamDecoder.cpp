#include "foundation/VISUTF8StreamDecoder.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the sequence a lead byte starts, 0 for a byte that cannot start one.
size_t sequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The second byte's range is narrower after some leads: it rules out overlong forms,
// surrogates and values above U+10FFFF.
bool validContinuation(uint8_t lead, size_t index, uint8_t byte) {
  if (index == 1) {
    switch (lead) {
      case 0xE0:
        return byte >= 0xA0 && byte <= 0xBF;
      case 0xED:
        return byte >= 0x80 && byte <= 0x9F;
      case 0xF0:
        return byte >= 0x90 && byte <= 0xBF;
      case 0xF4:
        return byte >= 0x80 && byte <= 0x8F;
      default:
        break;
    }
  }
  return byte >= 0x80 && byte <= 0xBF;
}

}  // namespace

std::string VISUTF8StreamDecoder::decode(std::string_view bytes) {
  std::string input = pending_;
  input.append(bytes);
  pending_.clear();

  std::string text;
  text.reserve(input.size());
  size_t position = 0;
  while (position < input.size()) {
    const uint8_t lead = static_cast<uint8_t>(input[position]);
    const size_t length = sequenceLength(lead);
    if (length == 0) {
      text.append(kReplacement);
      ++position;
      continue;
    }
    size_t valid = 1;
    while (valid < length && position + valid < input.size() &&
           validContinuation(lead, valid, static_cast<uint8_t>(input[position + valid]))) {
      ++valid;
    }
    if (valid == length) {
      text.append(input, position, length);
      position += length;
    } else if (position + valid == input.size()) {
      // The chunk ends inside a sequence that may still be completed by the next one.
      pending_ = input.substr(position);
      break;
    } else {
      text.append(kReplacement);
      position += valid;
    }
  }
  return text;
}

std::string VISUTF8StreamDecoder::finish() {
  const bool truncated = !pending_.empty();
  pending_.clear();
  return truncated ? std::string(kReplacement) : std::string();
}

std::string VISUTF8StreamDecoder::decodeAll(std::string_view bytes) {
  VISUTF8StreamDecoder decoder;
  std::string text = decoder.decode(bytes);
  text += decoder.finish();
  return text;
}
