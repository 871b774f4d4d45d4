/*
 * Declares the concrete session-task class: overrides of the three VISSessionRequests tasks beside
 * a private run, which takes the same request, error and handler, over one HTTP session.
 */
#pragma once

#include <memory>

#include "server/VISHTTPSession.h"
#include "server/VISSessionRequests.h"

class VISSessionRequest : public VISSessionRequests {
 public:
  /* Being explicit, this keeps a bare session pointer from turning into a request object
     unnoticed. */
  explicit VISSessionRequest(std::shared_ptr<VISHTTPSession> session = nullptr);

  [[nodiscard]] bool doSessionUploadTask(
      const VISHTTPURLRequest& request, const VISData& data, VISError* error = nullptr,
      const CompletionHandler& completionHandler = nullptr) override;
  [[nodiscard]] bool doSessionTask(const VISHTTPURLRequest& request, VISError* error = nullptr,
                                   const CompletionHandler& completionHandler = nullptr) override;
  [[nodiscard]] bool doSessionDownloadTask(
      const std::string& URL, VISError* error = nullptr,
      const CompletionHandler& completionHandler = nullptr) override;

 private:
  [[nodiscard]] bool run(const VISHTTPURLRequest& request, VISError* error,
                         const CompletionHandler& completionHandler);
  /* Shared ownership, so a session held here cannot be destroyed before this object. */
  std::shared_ptr<VISHTTPSession> session_;
};
