#include "server/VISHTTPOrviaServer.h"

#include <mutex>
#include <string_view>
#include <unordered_map>

#include "foundation/VISErrors.h"
#include "foundation/VISPointerHelpers.h"
#include "server/VISURLComponents.h"

namespace {

std::optional<std::string> hostOfOrigin(
    const std::string& url, const std::string& origin, std::mutex& mutex,
    std::unordered_map<std::string, std::optional<std::string>>& hosts) {
  {
    std::lock_guard lock(mutex);
    if (auto found = hosts.find(origin); found != hosts.end()) return found->second;
  }
  std::optional<std::string> host;
  if (auto components = VISURLComponents::parse(url)) host = components->hostForURL();
  std::lock_guard lock(mutex);
  if (hosts.size() >= 64) hosts.clear();
  hosts.emplace(origin, host);
  return host;
}

// The host of the URL's origin, parsed once per origin: the calls of a connection all go to
// one servlet, so the full parse is not repeated per call. Each thread also keeps the origin it
// asked last.
std::optional<std::string> hostOf(const std::string& url) {
  // Never destroyed: calls may still run on other threads while the process exits.
  static auto* mutex = new std::mutex;
  static auto* hosts = new std::unordered_map<std::string, std::optional<std::string>>;
  thread_local std::string lastOrigin;
  thread_local std::optional<std::string> lastHost;
  std::string_view text(url);
  std::size_t scheme = text.find("://");
  std::string_view originText = scheme == std::string_view::npos
                                    ? text
                                    : text.substr(0, text.find_first_of("/?#", scheme + 3));
  if (!lastOrigin.empty() && originText == lastOrigin) return lastHost;
  std::string origin(originText);
  std::optional<std::string> host = hostOfOrigin(url, origin, *mutex, *hosts);
  lastOrigin = origin;
  lastHost = host;
  return host;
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
  urlRequest.headers.reserve(4);
  std::string cookieLine;
  for (const auto& [name, value] : request.cookies()) {
    if (name.empty() || value.empty()) continue;
    if (!cookieLine.empty()) cookieLine += "; ";
    cookieLine.append(name).append("=").append(value);
  }
  if (!cookieLine.empty()) urlRequest.headers.emplace_back("Cookie", cookieLine);
  if (auto host = hostOf(request.URL())) urlRequest.headers.emplace_back("Host", *host);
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
    VISErrors::setError(finalError, VISErrorBadRequest, "Did not receive an HTTP response");
    return true;
  }
  if (response->statusCode() == 200) return false;
  VISErrors::setError(finalError, VISErrorBadRequest,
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
  VISHTTPSession::Outcome outcome = session_->perform(createURLRequest(request));
  VISError fault;
  bool failed = handleFaultsForResponse(outcome.response, outcome.transportError, &fault);
  VISPointerHelpers::set(httpStatus, outcome.response ? outcome.response->statusCode() : 0);
  // On a fault nothing of the answer is kept.
  VISPointerHelpers::set(
      response, failed ? std::make_shared<VISHTTPOrviaResponse>(nullptr, std::nullopt)
                       : std::make_shared<VISHTTPOrviaResponse>(std::move(outcome.response),
                                                                std::move(outcome.body)));
  if (failed) {
    VISPointerHelpers::set(error, fault);
  } else if (error) {
    *error = VISError{};
  }
  return !failed;
}
