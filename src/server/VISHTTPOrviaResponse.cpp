#include "server/VISHTTPOrviaResponse.h"

#include "foundation/VISStringHelpers.h"
#include "server/VISHTTPOrviaStatusHelper.h"

VISHTTPOrviaResponse::VISHTTPOrviaResponse(std::shared_ptr<VISHTTPURLResponse> urlResponse,
                                           std::optional<VISData> bodyData)
    : urlResponse_(std::move(urlResponse)), bodyData_(std::move(bodyData)) {}

long VISHTTPOrviaResponse::statusCode() const {
  return urlResponse_ ? urlResponse_->statusCode() : 0;
}

std::string VISHTTPOrviaResponse::statusMessage() const {
  return VISHTTPOrviaStatusHelper::reasonPhrase(statusCode());
}

std::optional<std::string> VISHTTPOrviaResponse::bodyText() const {
  if (!bodyData_ || !VISStringHelpers::decodeUTF8(*bodyData_, nullptr)) return std::nullopt;
  return *bodyData_;
}
