#pragma once

#include <optional>
#include <string>

#include "webservice/VISHTTPMessage.h"

// A request of the local web service as the request processor sees it.
class VISHTTPLocalRequests {
 public:
  virtual ~VISHTTPLocalRequests() = default;
  virtual const VISHTTPMessage& request() const = 0;
  virtual bool isSecure() const = 0;
  // "http://localhost:<port>/path?query" with the scheme https when the request came over TLS.
  virtual std::string URL() const = 0;
  // The path of the URL without the query ("/jsontest").
  virtual std::string path() const = 0;
  virtual std::string method() const = 0;
  // The body as UTF-8 text; none when the bytes are not valid UTF-8.
  virtual std::optional<std::string> bodyText() const = 0;
  // The same without a copy: the request's own body, or none when it is not valid UTF-8.
  virtual const std::string* utf8Body() const = 0;
  virtual std::string version() const = 0;
  // Request line, header fields and body, for the support-mode view.
  virtual std::string fullRequestText() const = 0;
};
