#pragma once

#include <string>

#include "webservice/VISHTTPMessage.h"

// An answer built by the request processor.
class VISHTTPLocalResponses {
 public:
  virtual ~VISHTTPLocalResponses() = default;
  virtual const VISHTTPMessage& response() const = 0;
  virtual std::string responseText() const = 0;
  virtual int statusCode() const = 0;
  virtual std::string statusMessage() const = 0;
  virtual std::string version() const = 0;
  // Status line, header fields and body, for the support-mode view.
  virtual std::string fullResponseText() const = 0;
};
