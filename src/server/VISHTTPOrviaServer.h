#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "server/VISHTTPOrviaServers.h"
#include "server/VISHTTPSession.h"

// The libcurl client behind VISHTTPOrviaServers; keeps no state between calls.
class VISHTTPOrviaServer : public VISHTTPOrviaServers {
 public:
  // The session defaults to the process-wide one.
  explicit VISHTTPOrviaServer(std::shared_ptr<VISHTTPSession> session = nullptr);

  [[nodiscard]] bool request(const VISHTTPOrviaRequest& request,
                             std::shared_ptr<VISHTTPOrviaResponse>* response,
                             VISError* error = nullptr) override;
  [[nodiscard]] bool request(const VISHTTPOrviaRequest& request,
                             std::shared_ptr<VISHTTPOrviaResponse>* response, long* httpStatus,
                             VISError* error = nullptr) override;

  // name=value pairs of the cookie map; entries with an empty name or value are skipped.
  static std::vector<std::pair<std::string, std::string>> createCookies(
      const VISHTTPOrviaRequest& request);
  // The header list the request is sent with: Cookie, Host (no port), and for a POST with a
  // body Content-Length and Content-Type "multipart/form-data".
  static VISHTTPURLRequest createURLRequest(const VISHTTPOrviaRequest& request);
  // Classifies an outcome; true when it is a fault (its error then goes to `finalError`).
  [[nodiscard]] static bool handleFaultsForResponse(
      const std::shared_ptr<VISHTTPURLResponse>& response, const std::optional<VISError>& taskError,
      VISError* finalError);

 private:
  std::shared_ptr<VISHTTPSession> session_;
};
