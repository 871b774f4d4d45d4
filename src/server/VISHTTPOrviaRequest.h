#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

// One request to the Orvia server; immutable after construction.
class VISHTTPOrviaRequest {
 public:
  VISHTTPOrviaRequest(std::string URL, std::string method,
                      std::map<std::string, std::string> cookies = {},
                      std::optional<VISData> body = std::nullopt);

  // initWithURL:method:cookies:body:error: a missing URL fails with 1000 "The url is nil",
  // then a missing method with 1000 "The method is nil".
  static std::shared_ptr<VISHTTPOrviaRequest> create(const std::optional<std::string>& URL,
                                                     const std::optional<std::string>& method,
                                                     std::map<std::string, std::string> cookies,
                                                     std::optional<VISData> body,
                                                     VISError* error = nullptr);

  const std::string& URL() const { return URL_; }
  const std::string& method() const { return method_; }
  const std::map<std::string, std::string>& cookies() const { return cookies_; }
  const std::optional<VISData>& body() const { return body_; }

 private:
  std::string URL_;
  std::string method_;
  std::map<std::string, std::string> cookies_;
  std::optional<VISData> body_;
};
