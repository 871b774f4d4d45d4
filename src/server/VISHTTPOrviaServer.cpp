#include "server/VISHTTPOrviaServer.h"

#include "foundation/VISCondition.h"
#include "foundation/VISErrors.h"
#include "foundation/VISPointerHelpers.h"
#include "server/VISURLComponents.h"

namespace {

// One call's result slots; filled on the session's thread, read after the wait.
struct CallState {
  VISCondition condition;
  bool fault = false;
  VISError error;
  long status = 0;
  std::shared_ptr<VISHTTPURLResponse> response;
  std::optional<VISData> body;
};

void signal(VISCondition& condition) {
  std::lock_guard lock(condition.mutex);
  condition.signalled = true;
  condition.condition.notify_all();
}

void wait(VISCondition& condition) {
  std::unique_lock lock(condition.mutex);
  condition.condition.wait(lock, [&] { return condition.signalled; });
}

}  // namespace

VISHTTPOrviaServer::VISHTTPOrviaServer(std::shared_ptr<VISHTTPSession> session)
    : session_(session ? std::move(session) : VISHTTPSession::sharedInstance()) {}

std::vector<std::pair<std::string, std::string>> VISHTTPOrviaServer::createCookies(
    const VISHTTPOrviaRequest& request) {
  std::vector<std::pair<std::string, std::string>> cookies;
  for (const auto& [name, value] : request.cookies()) {
    if (!name.empty() && !value.empty()) cookies.emplace_back(name, value);
  }
  return cookies;
}

VISHTTPURLRequest VISHTTPOrviaServer::createURLRequest(const VISHTTPOrviaRequest& request) {
  VISHTTPURLRequest urlRequest;
  urlRequest.URL = request.URL();
  urlRequest.method = request.method();
  urlRequest.body = request.body();
  std::string cookieLine;
  for (const auto& [name, value] : createCookies(request)) {
    if (!cookieLine.empty()) cookieLine += "; ";
    cookieLine += name + "=" + value;
  }
  if (!cookieLine.empty()) urlRequest.headers.emplace_back("Cookie", cookieLine);
  if (auto components = VISURLComponents::parse(request.URL())) {
    urlRequest.headers.emplace_back("Host", components->hostForURL());
  }
  if (request.method() == "POST" && request.body()) {
    urlRequest.headers.emplace_back("Content-Length", std::to_string(request.body()->size()));
    urlRequest.headers.emplace_back("Content-Type", "multipart/form-data");
  }
  return urlRequest;
}

bool VISHTTPOrviaServer::handleFaultsForResponse(
    const std::shared_ptr<VISHTTPURLResponse>& response, const std::optional<VISError>& taskError,
    VISError* finalError) {
  if (taskError) {
    VISPointerHelpers::set(finalError, *taskError);
    return true;
  }
  if (!response) {
    VISErrors::setError(finalError, 1005, "Did not receive an HTTP response");
    return true;
  }
  if (response->statusCode() == 200) return false;
  VISErrors::setError(finalError, 1005,
                      "HTTP status code: " + std::to_string(response->statusCode()));
  return true;
}

bool VISHTTPOrviaServer::request(const VISHTTPOrviaRequest& request,
                                 std::shared_ptr<VISHTTPOrviaResponse>* response, VISError* error) {
  return this->request(request, response, nullptr, error);
}

bool VISHTTPOrviaServer::request(const VISHTTPOrviaRequest& request,
                                 std::shared_ptr<VISHTTPOrviaResponse>* response, long* httpStatus,
                                 VISError* error) {
  auto state = std::make_shared<CallState>();
  session_->startTask(createURLRequest(request),
                      [state](std::shared_ptr<VISHTTPURLResponse> urlResponse,
                              std::optional<VISData> body, std::optional<VISError> taskError) {
                        state->status = urlResponse ? urlResponse->statusCode() : 0;
                        state->fault =
                            handleFaultsForResponse(urlResponse, taskError, &state->error);
                        if (!state->fault) {
                          state->response = std::move(urlResponse);
                          state->body = std::move(body);
                        }
                        signal(state->condition);
                      });
  wait(state->condition);
  VISPointerHelpers::set(response,
                         std::make_shared<VISHTTPOrviaResponse>(state->response, state->body));
  VISPointerHelpers::set(httpStatus, state->status);
  if (state->fault) {
    VISPointerHelpers::set(error, state->error);
  } else if (error) {
    *error = VISError{};
  }
  return !state->fault;
}
