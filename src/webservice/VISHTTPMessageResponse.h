#pragma once

#include <map>
#include <string>

#include "webservice/VISHTTPMessage.h"

namespace httplib {
struct Response;
}

// A finished answer handed back to the HTTP facility: exactly this status, these headers and
// this body go on the wire (the facility adds its own framing headers).
class VISHTTPMessageResponse {
 public:
  explicit VISHTTPMessageResponse(const VISHTTPMessage& message);

  int status() const { return status_; }
  const std::map<std::string, std::string>& httpHeaders() const { return httpHeaders_; }
  const VISData& data() const { return data_; }
  void writeTo(httplib::Response& response) const;

 private:
  int status_;
  std::map<std::string, std::string> httpHeaders_;
  VISData data_;
};
