/*
 * Declares a request that owns its parsed message and remembers whether the body is valid UTF-8.
 */
#pragma once

#include "webservice/VISHTTPLocalRequests.h"

class VISHTTPLocalServerRequest : public VISHTTPLocalRequests {
 public:
  VISHTTPLocalServerRequest(VISHTTPMessage request, bool isSecure);

  const VISHTTPMessage& request() const override { return request_; }
  bool isSecure() const override { return isSecure_; }
  std::string URL() const override;
  std::string path() const override;
  std::string method() const override { return request_.method; }
  std::optional<std::string> bodyText() const override;
  /* Null when the body is not valid UTF-8; otherwise points into this object, so it must not
     outlive it. */
  const std::string* utf8Body() const override;
  std::string version() const override { return request_.version; }
  std::string fullRequestText() const override;

  static bool isValidUTF8(const std::string& bytes);

 private:
  VISHTTPMessage request_;
  bool isSecure_;
  /* Mutable so that the const accessors can fill it. */
  mutable std::optional<bool> validUTF8_;
};
