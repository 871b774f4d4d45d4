#include "webservice/VISHTTPMessageResponse.h"

#include <strings.h>

// The header lines are written out once, here, rather than the fields copied to be written later.
VISHTTPMessageResponse::VISHTTPMessageResponse(const VISHTTPMessage& message)
    : status_(message.statusCode), data_(message.body) {
  bool typed = false;
  for (const auto& [name, value] : message.headers) {
    // The facility frames the body itself.
    if (strcasecmp(name.c_str(), "Content-Length") == 0) continue;
    if (strcasecmp(name.c_str(), "Content-Type") == 0) typed = true;
    headerLines_.append(name).append(": ").append(value).append("\r\n");
  }
  if (!typed) headerLines_.append("Content-Type: application/octet-stream\r\n");
  headerLines_.append("Content-Length: ").append(std::to_string(data_.size())).append("\r\n");
}

std::string VISHTTPMessageResponse::wireText(const std::string& reasonPhrase,
                                             const std::string& framing) const {
  std::string wire;
  wire.reserve(32 + reasonPhrase.size() + headerLines_.size() + framing.size() + data_.size());
  wire.append("HTTP/1.1 ").append(std::to_string(status_)).append(" ").append(reasonPhrase);
  wire.append("\r\n").append(headerLines_).append(framing).append("\r\n").append(data_);
  return wire;
}
