#include "foundation/VISBase64.h"

#include "foundation/VISErrors.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISStringHelpers.h"

namespace {

const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The decoded bytes as text of the encoding (UTF-16 converted to UTF-8); false when they are none.
bool asText(std::string* bytes, unsigned long encoding) {
  if (encoding == VISBase64::kUTF16LittleEndianEncoding) {
    std::string text;
    if (!VISStringHelpers::utf16LEToUTF8(*bytes, &text)) return false;
    *bytes = std::move(text);
    return true;
  }
  if (encoding == VISBase64::kUTF8Encoding) return VISStringHelpers::isValidUTF8(*bytes);
  if (encoding == VISBase64::kASCIIEncoding) {
    for (char c : *bytes) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
  }
  return false;
}

}  // namespace

std::string VISBase64::encode(const VISData& data) {
  std::string text;
  text.reserve((data.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < data.size(); i += 3) {
    uint32_t block = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) block |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (i + 2 < data.size()) block |= static_cast<unsigned char>(data[i + 2]);
    text += kAlphabet[(block >> 18) & 0x3F];
    text += kAlphabet[(block >> 12) & 0x3F];
    text += i + 1 < data.size() ? kAlphabet[(block >> 6) & 0x3F] : '=';
    text += i + 2 < data.size() ? kAlphabet[block & 0x3F] : '=';
  }
  return text;
}

std::string VISBase64::restorePadding(const std::string& text) {
  if (text.size() % 4 < 2) return text;
  return text + std::string(4 - text.size() % 4, '=');
}

bool VISBase64::decodeBytes(const std::string& text, VISData* bytes) {
  if (text.size() % 4 != 0) return false;
  VISData result;
  result.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int values[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=' && last && k >= 2) {
        values[k] = 0;
        ++padding;
        continue;
      }
      // Padding is only allowed at the very end, and nothing may follow it.
      if (padding > 0) return false;
      values[k] = sextet(c);
      if (values[k] < 0) return false;
    }
    uint32_t block = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
    result += static_cast<char>((block >> 16) & 0xFF);
    if (padding < 2) result += static_cast<char>((block >> 8) & 0xFF);
    if (padding < 1) result += static_cast<char>(block & 0xFF);
  }
  VISPointerHelpers::set(bytes, std::move(result));
  return true;
}

bool VISBase64::decode(const std::string& text, unsigned long encoding, std::string* into,
                       VISError* error) {
  VISPointerHelpers::set(into, std::string());
  std::string padded = restorePadding(text);
  VISData bytes;
  if (!decodeBytes(padded, &bytes)) {
    return VISErrors::fail(error, VISErrorUndecodable,
                           "The Base64 value could not be decoded: " + padded);
  }
  if (!asText(&bytes, encoding)) {
    return VISErrors::fail(
        error, VISErrorUndecodable,
        "The decoded Base64 value did not represent a valid string for encoding " +
            std::to_string(encoding) + ": " + padded);
  }
  VISPointerHelpers::set(into, std::move(bytes));
  return true;
}

bool VISBase64::decodeIfBase64Prefix(const std::string& text, unsigned long encoding,
                                     std::string* into, VISError* error) {
  const std::string prefix(kPrefix);
  if (text.compare(0, prefix.size(), prefix) != 0) {
    VISPointerHelpers::set(into, text);
    return true;
  }
  return decode(text.substr(prefix.size()), encoding, into, error);
}
