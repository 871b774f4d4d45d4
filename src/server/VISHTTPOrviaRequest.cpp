#include "server/VISHTTPOrviaRequest.h"

#include "foundation/VISErrors.h"

VISHTTPOrviaRequest::VISHTTPOrviaRequest(std::string URL, std::string method,
                                         std::map<std::string, std::string> cookies,
                                         std::optional<VISData> body)
    : URL_(std::move(URL)),
      method_(std::move(method)),
      cookies_(std::move(cookies)),
      body_(std::move(body)) {}

std::shared_ptr<VISHTTPOrviaRequest> VISHTTPOrviaRequest::create(
    const std::optional<std::string>& URL, const std::optional<std::string>& method,
    std::map<std::string, std::string> cookies, std::optional<VISData> body, VISError* error) {
  if (!URL || URL->empty()) {
    VISErrors::setError(error, VISErrorMissingValue, "The url is nil");
    return nullptr;
  }
  if (!method || method->empty()) {
    VISErrors::setError(error, VISErrorMissingValue, "The method is nil");
    return nullptr;
  }
  return std::make_shared<VISHTTPOrviaRequest>(*URL, *method, std::move(cookies), std::move(body));
}
