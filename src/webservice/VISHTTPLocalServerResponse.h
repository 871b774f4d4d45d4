#pragma once

#include <map>
#include <memory>

#include "webservice/VISHTTPLocalResponses.h"

class VISHTTPLocalServerResponse : public VISHTTPLocalResponses {
 public:
  VISHTTPLocalServerResponse(int status, const std::map<std::string, std::string>& headers,
                             const std::string& responseBody, const std::string& contentType);
  static std::shared_ptr<VISHTTPLocalServerResponse> responseWithStatus(
      int status, const std::map<std::string, std::string>& headers,
      const std::string& responseBody, const std::string& contentType);

  const VISHTTPMessage& response() const override { return response_; }
  std::string responseText() const override { return responseText_; }
  int statusCode() const override { return response_.statusCode; }
  std::string statusMessage() const override { return response_.reasonPhrase; }
  std::string version() const override { return response_.version; }
  std::string fullResponseText() const override;

  // The cross-origin fields every answer of the local service carries, so that the Orvia pages
  // may read it.
  static const std::map<std::string, std::string>& accessControlHeaders();
  // The reason phrase with each word capitalised: 404 "Not Found".
  static std::string statusMessageForStatusCode(int status);
  // The reason phrase as the HTTP facility writes it in lower case: 404 "not found".
  static std::string reasonPhraseForStatusCode(int status);

 private:
  std::string responseText_;
  VISHTTPMessage response_;
};
