#pragma once

#include <memory>
#include <string>

#include "webservice/VISHTTPMessageResponse.h"
#include "webservice/VISLocalHTTPServerContext.h"

// The agent's connection hooks, consulted by the HTTP facility for each request in the order of
// the request's life: method support, body expectation, body pieces, the response.
class VISLocalHTTPConnection {
 public:
  explicit VISLocalHTTPConnection(std::shared_ptr<const VISLocalHTTPServerContext> context);

  // A method is supported when a handler is registered for it; the path plays no part.
  bool supportsMethod(const std::string& method, const std::string& path) const;
  // POST expects a body; other methods leave it to the facility (none expected).
  bool expectsRequestBodyFromMethod(const std::string& method, const std::string& path) const;
  // Starts the request message that the body pieces are added to.
  void beginRequest(VISHTTPMessage request);
  bool processBodyData(const char* data, size_t length);
  // The handler's answer for the method; none when no handler is registered.
  std::unique_ptr<VISHTTPMessageResponse> httpResponseForMethod(const std::string& method,
                                                                const std::string& uri);
  bool isSecureServer() const;
  std::optional<VISServerIdentity> sslIdentityAndCertificates() const;

  const VISHTTPMessage& request() const { return request_; }

 private:
  std::shared_ptr<const VISLocalHTTPServerContext> context_;
  VISHTTPMessage request_;
};
