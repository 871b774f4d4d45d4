#pragma once

#include <memory>

#include "foundation/VISError.h"
#include "server/VISHTTPOrviaRequest.h"
#include "server/VISHTTPOrviaResponse.h"

// The shared blocking HTTP client for the Orvia server. Safe to call from any thread, also
// several at once; each call blocks its caller until the answer is classified: only status 200
// succeeds. A transport error keeps its own domain and code; a non-HTTP answer is 1005 "Did not
// receive an HTTP response"; any other status is 1005 "HTTP status code: <n>". After a fault the
// response record is empty.
class VISHTTPOrviaServers {
 public:
  virtual ~VISHTTPOrviaServers() = default;
  [[nodiscard]] virtual bool request(const VISHTTPOrviaRequest& request,
                                     std::shared_ptr<VISHTTPOrviaResponse>* response,
                                     VISError* error = nullptr) = 0;
  // As above; `httpStatus` also receives the status of the answer, 0 when no HTTP answer came.
  // The Automation Manager client turns a non-200 status into an error carrying that status.
  [[nodiscard]] virtual bool request(const VISHTTPOrviaRequest& request,
                                     std::shared_ptr<VISHTTPOrviaResponse>* response,
                                     long* httpStatus, VISError* error = nullptr) = 0;
};
