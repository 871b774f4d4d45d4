#include "webservice/VISHTTPMessageResponse.h"

#include <strings.h>

VISHTTPMessageResponse::VISHTTPMessageResponse(const VISHTTPMessage& message)
    : status_(message.statusCode), httpHeaders_(message.headers), data_(message.body) {}

std::string VISHTTPMessageResponse::wireText(const std::string& reasonPhrase,
                                             const std::string& framing) const {
  std::string wire;
  wire.reserve(256 + framing.size() + data_.size());
  wire.append("HTTP/1.1 ").append(std::to_string(status_)).append(" ").append(reasonPhrase);
  wire.append("\r\n");
  bool typed = false;
  for (const auto& [name, value] : httpHeaders_) {
    // The facility frames the body itself.
    if (strcasecmp(name.c_str(), "Content-Length") == 0) continue;
    if (strcasecmp(name.c_str(), "Content-Type") == 0) typed = true;
    wire.append(name).append(": ").append(value).append("\r\n");
  }
  if (!typed) wire.append("Content-Type: application/octet-stream\r\n");
  wire.append("Content-Length: ").append(std::to_string(data_.size())).append("\r\n");
  wire.append(framing).append("\r\n");
  wire.append(data_);
  return wire;
}
