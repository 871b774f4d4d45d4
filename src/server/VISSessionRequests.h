#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"
#include "server/VISHTTPURLRequest.h"
#include "server/VISHTTPURLResponse.h"

// Blocking upload and download tasks on the shared HTTP session. The completion handler (when
// given) runs with whatever arrived, fault or not, before the caller is released; the answer is
// classified as VISHTTPOrviaServer does (200 only).
class VISSessionRequests {
 public:
  using CompletionHandler = std::function<void(
      const std::optional<VISData>& body, const std::shared_ptr<VISHTTPURLResponse>& response)>;
  virtual ~VISSessionRequests() = default;
  // Sends the request with `data` as its body, exactly as given; adds no header.
  [[nodiscard]] virtual bool doSessionUploadTask(
      const VISHTTPURLRequest& request, const VISData& data, VISError* error = nullptr,
      const CompletionHandler& completionHandler = nullptr) = 0;
  // Sends the request as it is (a body file, limits, a file for the answer; see
  // VISHTTPURLRequest). The handler gets no body when the answer went to a file.
  [[nodiscard]] virtual bool doSessionTask(
      const VISHTTPURLRequest& request, VISError* error = nullptr,
      const CompletionHandler& completionHandler = nullptr) = 0;
  // A plain GET of the URL, no cookie and no extra header.
  [[nodiscard]] virtual bool doSessionDownloadTask(
      const std::string& URL, VISError* error = nullptr,
      const CompletionHandler& completionHandler = nullptr) = 0;
};
