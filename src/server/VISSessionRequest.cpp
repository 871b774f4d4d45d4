#include "server/VISSessionRequest.h"

#include "foundation/VISCondition.h"
#include "foundation/VISPointerHelpers.h"
#include "server/VISHTTPOrviaServer.h"

namespace {

struct TaskState {
  VISCondition condition;
  bool fault = false;
  VISError error;
};

}  // namespace

VISSessionRequest::VISSessionRequest(std::shared_ptr<VISHTTPSession> session)
    : session_(session ? std::move(session) : VISHTTPSession::sharedInstance()) {}

bool VISSessionRequest::doSessionUploadTask(const VISHTTPURLRequest& request, const VISData& data,
                                            VISError* error,
                                            const CompletionHandler& completionHandler) {
  VISHTTPURLRequest upload = request;
  upload.body = data;
  return run(upload, error, completionHandler);
}

bool VISSessionRequest::doSessionTask(const VISHTTPURLRequest& request, VISError* error,
                                      const CompletionHandler& completionHandler) {
  return run(request, error, completionHandler);
}

bool VISSessionRequest::doSessionDownloadTask(const std::string& URL, VISError* error,
                                              const CompletionHandler& completionHandler) {
  VISHTTPURLRequest download;
  download.URL = URL;
  download.method = "GET";
  return run(download, error, completionHandler);
}

bool VISSessionRequest::run(const VISHTTPURLRequest& request, VISError* error,
                            const CompletionHandler& completionHandler) {
  auto state = std::make_shared<TaskState>();
  session_->startTask(request, [state, &completionHandler](
                                   std::shared_ptr<VISHTTPURLResponse> response,
                                   std::optional<VISData> body, std::optional<VISError> taskError) {
    state->fault = VISHTTPOrviaServer::handleFaultsForResponse(response, taskError, &state->error);
    // The handler runs before the caller is released, so what it writes is visible after.
    if (completionHandler) completionHandler(body, response);
    std::lock_guard lock(state->condition.mutex);
    state->condition.signalled = true;
    state->condition.condition.notify_all();
  });
  {
    std::unique_lock lock(state->condition.mutex);
    state->condition.condition.wait(lock, [&] { return state->condition.signalled; });
  }
  if (state->fault) {
    VISPointerHelpers::set(error, state->error);
  } else if (error) {
    *error = VISError{};
  }
  return !state->fault;
}
