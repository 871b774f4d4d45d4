#include "server/VISHTTPOrviaResponse.h"

#include "server/VISHTTPOrviaStatusHelper.h"

namespace {

bool isValidUTF8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    uint32_t code = length == 1 ? c : c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 0x2) return false;
      code = (code << 6) | (next & 0x3F);
    }
    bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
                    (length == 4 && code < 0x10000);
    if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

VISHTTPOrviaResponse::VISHTTPOrviaResponse(std::shared_ptr<VISHTTPURLResponse> urlResponse,
                                           std::optional<VISData> bodyData)
    : urlResponse_(std::move(urlResponse)), bodyData_(std::move(bodyData)) {}

long VISHTTPOrviaResponse::statusCode() const {
  return urlResponse_ ? urlResponse_->statusCode() : 0;
}

std::string VISHTTPOrviaResponse::statusMessage() const {
  return VISHTTPOrviaStatusHelper::reasonPhrase(statusCode());
}

std::optional<std::string> VISHTTPOrviaResponse::bodyText() const {
  if (!bodyData_ || !isValidUTF8(*bodyData_)) return std::nullopt;
  return *bodyData_;
}
