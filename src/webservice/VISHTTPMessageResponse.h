#pragma once

#include <map>
#include <string>

#include "webservice/VISHTTPMessage.h"

// A finished answer handed back to the HTTP facility: exactly this status, these headers and
// this body go on the wire (the facility adds its own framing headers).
class VISHTTPMessageResponse {
 public:
  explicit VISHTTPMessageResponse(const VISHTTPMessage& message);

  int status() const { return status_; }
  const std::map<std::string, std::string>& httpHeaders() const { return httpHeaders_; }
  const VISData& data() const { return data_; }
  // Status line, header fields, the facility's framing fields (each ending in CRLF), the empty
  // line and the body: the whole answer, to be written at once.
  std::string wireText(const std::string& reasonPhrase, const std::string& framing) const;

 private:
  int status_;
  std::map<std::string, std::string> httpHeaders_;
  VISData data_;
};
