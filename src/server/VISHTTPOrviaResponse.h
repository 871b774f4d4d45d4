#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/VISTypes.h"
#include "server/VISHTTPURLResponse.h"

// The answer of a call to the Orvia server; empty (no urlResponse, no body) after a fault.
class VISHTTPOrviaResponse {
 public:
  VISHTTPOrviaResponse() = default;
  VISHTTPOrviaResponse(std::shared_ptr<VISHTTPURLResponse> urlResponse,
                       std::optional<VISData> bodyData);

  const std::shared_ptr<VISHTTPURLResponse>& urlResponse() const { return urlResponse_; }
  const std::optional<VISData>& bodyData() const { return bodyData_; }
  // 0 without urlResponse.
  long statusCode() const;
  // The reason phrase with every word capitalised ("Not Found").
  std::string statusMessage() const;
  // The body as UTF-8 text; none when absent or not valid UTF-8.
  std::optional<std::string> bodyText() const;

 private:
  std::shared_ptr<VISHTTPURLResponse> urlResponse_;
  std::optional<VISData> bodyData_;
};
