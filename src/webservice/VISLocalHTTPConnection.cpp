#include "webservice/VISLocalHTTPConnection.h"

#include <cstdio>

#include "foundation/VISLogging.h"

VISLocalHTTPConnection::VISLocalHTTPConnection(
    std::shared_ptr<const VISLocalHTTPServerContext> context)
    : context_(std::move(context)) {}

bool VISLocalHTTPConnection::supportsMethod(const std::string& method,
                                            const std::string& /*path*/) const {
  return context_->handlers.count(method) > 0;
}

bool VISLocalHTTPConnection::expectsRequestBodyFromMethod(const std::string& method,
                                                          const std::string& /*path*/) const {
  return method == "POST";
}

void VISLocalHTTPConnection::beginRequest(VISHTTPMessage request) {
  request_ = std::move(request);
}

bool VISLocalHTTPConnection::processBodyData(const char* data, size_t length) {
  if (request_.appendBody(data, length)) return true;
  if (context_->log) {
    char text[256];
    std::snprintf(text, sizeof text, "%s[%p]: %s - Couldn't append bytes!",
                  "VISLocalHTTPConnection.cpp", static_cast<const void*>(this), "processBodyData");
    context_->log->writeLogEntry(text, 0);
  }
  return false;
}

std::unique_ptr<VISHTTPMessageResponse> VISLocalHTTPConnection::httpResponseForMethod(
    const std::string& method, const std::string& /*uri*/) {
  auto handler = context_->handlers.find(method);
  if (handler == context_->handlers.end()) return nullptr;
  std::optional<VISHTTPMessage> kept;
  handler->second(request_, [&kept](const VISHTTPMessage& response) { kept = response; });
  if (!kept) return nullptr;
  return std::make_unique<VISHTTPMessageResponse>(*kept);
}

bool VISLocalHTTPConnection::isSecureServer() const {
  return context_->secure;
}

std::optional<VISServerIdentity> VISLocalHTTPConnection::sslIdentityAndCertificates() const {
  return context_->identity;
}
