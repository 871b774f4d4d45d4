#pragma once

#include <memory>

class VISHTTPLocalRequests;
class VISHTTPLocalResponses;

// Decides what the local web service answers: static pages for GET, the pre-flight for OPTIONS
// and the JSON requests for POST "/".
class VISWebRequestProcessors {
 public:
  virtual ~VISWebRequestProcessors() = default;
  virtual std::shared_ptr<VISHTTPLocalResponses> handleGET(
      std::shared_ptr<VISHTTPLocalRequests> request) = 0;
  virtual std::shared_ptr<VISHTTPLocalResponses> handlePOST(
      std::shared_ptr<VISHTTPLocalRequests> request) = 0;
  virtual std::shared_ptr<VISHTTPLocalResponses> handleOPTIONS(
      std::shared_ptr<VISHTTPLocalRequests> request) = 0;
};
