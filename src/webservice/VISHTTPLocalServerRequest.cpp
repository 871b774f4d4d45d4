#include "webservice/VISHTTPLocalServerRequest.h"

#include <sstream>

VISHTTPLocalServerRequest::VISHTTPLocalServerRequest(VISHTTPMessage request, bool isSecure)
    : request_(std::move(request)), isSecure_(isSecure) {}

std::string VISHTTPLocalServerRequest::URL() const {
  std::string host = request_.header("Host");
  if (host.empty()) host = "localhost";
  std::string target = request_.target.empty() ? "/" : request_.target;
  return std::string(isSecure_ ? "https" : "http") + "://" + host + target;
}

std::string VISHTTPLocalServerRequest::path() const {
  std::string target = request_.target.empty() ? "/" : request_.target;
  size_t end = target.find_first_of("?#");
  return end == std::string::npos ? target : target.substr(0, end);
}

bool VISHTTPLocalServerRequest::isValidUTF8(const std::string& bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    size_t extra;
    uint32_t codePoint;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      codePoint = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      codePoint = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      codePoint = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= n) return false;
    for (size_t k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    static const uint32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (codePoint < kMinimum[extra] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

std::optional<std::string> VISHTTPLocalServerRequest::bodyText() const {
  if (!isValidUTF8(request_.body)) return std::nullopt;
  return request_.body;
}

std::string VISHTTPLocalServerRequest::fullRequestText() const {
  std::ostringstream text;
  text << request_.method << " " << path() << " " << request_.version << "\n";
  for (const auto& [name, value] : request_.headers) text << name << ": " << value << "\n";
  text << "\n" << bodyText().value_or("");
  return text.str();
}
