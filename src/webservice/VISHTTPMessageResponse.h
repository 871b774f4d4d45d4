#pragma once

#include <string>

#include "webservice/VISHTTPMessage.h"

// A finished answer handed back to the HTTP facility: exactly this status, these headers and
// this body go on the wire (the facility adds its own framing headers).
class VISHTTPMessageResponse {
 public:
  explicit VISHTTPMessageResponse(const VISHTTPMessage& message);

  int status() const { return status_; }
  // The header fields as they go on the wire, each ending in CRLF, Content-Length last.
  const std::string& headerLines() const { return headerLines_; }
  const VISData& data() const { return data_; }
  // Status line, header fields, the facility's framing fields (each ending in CRLF), the empty
  // line and the body: the whole answer, to be written at once.
  std::string wireText(const std::string& reasonPhrase, const std::string& framing) const;

 private:
  int status_;
  std::string headerLines_;
  VISData data_;
};
