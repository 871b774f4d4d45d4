#include "webservice/VISHTTPMessageResponse.h"

#include <httplib.h>
#include <strings.h>

VISHTTPMessageResponse::VISHTTPMessageResponse(const VISHTTPMessage& message)
    : status_(message.statusCode), httpHeaders_(message.headers), data_(message.body) {}

void VISHTTPMessageResponse::writeTo(httplib::Response& response) const {
  response.status = status_;
  std::string contentType = "application/octet-stream";
  for (const auto& [name, value] : httpHeaders_) {
    if (strcasecmp(name.c_str(), "Content-Type") == 0) {
      contentType = value;
      continue;
    }
    if (strcasecmp(name.c_str(), "Content-Length") == 0) continue;  // the facility frames it
    response.set_header(name, value);
  }
  response.set_content(data_, contentType);
}
