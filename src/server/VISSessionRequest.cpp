/*
 * Turns uploads, plain requests and downloads into one request form and sends them all through
 * run, which performs the request, judges the answer, calls the handler and then reports the
 * error.
 */
#include "server/VISSessionRequest.h"

#include "foundation/VISPointerHelpers.h"
#include "server/VISHTTPOrviaServer.h"

VISSessionRequest::VISSessionRequest(std::shared_ptr<VISHTTPSession> session)
    : session_(session ? std::move(session) : VISHTTPSession::sharedInstance()) {}

bool VISSessionRequest::doSessionUploadTask(const VISHTTPURLRequest& request, const VISData& data,
                                            VISError* error,
                                            const CompletionHandler& completionHandler) {
  // The caller's request is const, so the body goes into a copy that keeps its other fields.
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
  VISHTTPSession::Outcome outcome = session_->perform(request);
  VISError fault;
  bool failed =
      VISHTTPOrviaServer::handleFaultsForResponse(outcome.response, outcome.transportError, &fault);
  // The handler sees what arrived, fault or not, before the caller goes on.
  if (completionHandler) completionHandler(outcome.body, outcome.response);
  // The error is set after the handler has run, so the handler cannot rely on it. Success resets
  // it, so that a reused VISError does not keep an earlier failure.
  if (failed) {
    VISPointerHelpers::set(error, fault);
  } else if (error) {
    *error = VISError{};
  }
  return !failed;
}
