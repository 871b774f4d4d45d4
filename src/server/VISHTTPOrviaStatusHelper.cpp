#include "server/VISHTTPOrviaStatusHelper.h"

#include <curl/curl.h>

#include <map>
#include <set>

#include "server/VISHTTPSession.h"

namespace {

const std::map<long, const char*>& reasonPhrases() {
  static const std::map<long, const char*> phrases = {{100, "Continue"},
                                                      {101, "Switching Protocols"},
                                                      {200, "No Error"},
                                                      {201, "Created"},
                                                      {202, "Accepted"},
                                                      {203, "Non-Authoritative Information"},
                                                      {204, "No Content"},
                                                      {205, "Reset Content"},
                                                      {206, "Partial Content"},
                                                      {300, "Multiple Choices"},
                                                      {301, "Moved Permanently"},
                                                      {302, "Found"},
                                                      {303, "See Other"},
                                                      {304, "Not Modified"},
                                                      {305, "Use Proxy"},
                                                      {307, "Temporary Redirect"},
                                                      {308, "Permanent Redirect"},
                                                      {400, "Bad Request"},
                                                      {401, "Unauthorized"},
                                                      {402, "Payment Required"},
                                                      {403, "Forbidden"},
                                                      {404, "Not Found"},
                                                      {405, "Method Not Allowed"},
                                                      {406, "Unacceptable"},
                                                      {407, "Proxy Authentication Required"},
                                                      {408, "Request Timed Out"},
                                                      {409, "Conflict"},
                                                      {410, "No Longer Exists"},
                                                      {411, "Length Required"},
                                                      {412, "Precondition Failed"},
                                                      {413, "Request Too Large"},
                                                      {414, "Requested URL Too Long"},
                                                      {415, "Unsupported Media Type"},
                                                      {416, "Requested Range Not Satisfiable"},
                                                      {417, "Expectation Failed"},
                                                      {429, "Too Many Requests"},
                                                      {500, "Internal Server Error"},
                                                      {501, "Unimplemented"},
                                                      {502, "Bad Gateway"},
                                                      {503, "Service Unavailable"},
                                                      {504, "Gateway Timed Out"},
                                                      {505, "Unsupported Version"}};
  return phrases;
}

}  // namespace

std::optional<VISError> VISHTTPOrviaStatusHelper::createErrorFor(std::optional<long> status) {
  if (!status) return std::nullopt;
  return VISError::make(VISError::kAgentDomain, *status,
                        "HTTP " + std::to_string(*status) + " - " + reasonPhrase(*status));
}

std::string VISHTTPOrviaStatusHelper::reasonPhrase(long status) {
  auto found = reasonPhrases().find(status);
  if (found != reasonPhrases().end()) return found->second;
  if (status >= 100 && status < 200) return "Informational";
  if (status >= 200 && status < 300) return "Success";
  if (status >= 300 && status < 400) return "Redirected";
  if (status >= 400 && status < 500) return "Client Error";
  if (status >= 500 && status < 600) return "Server Error";
  return "Unknown";
}

bool VISHTTPOrviaStatusHelper::isTransient(const VISError& error) {
  if (error.domain == VISHTTPSession::kCurlErrorDomain) {
    static const std::set<long> passing = {CURLE_COULDNT_RESOLVE_PROXY,
                                           CURLE_COULDNT_RESOLVE_HOST,
                                           CURLE_COULDNT_CONNECT,
                                           CURLE_HTTP2,
                                           CURLE_PARTIAL_FILE,
                                           CURLE_OPERATION_TIMEDOUT,
                                           CURLE_SSL_CONNECT_ERROR,
                                           CURLE_GOT_NOTHING,
                                           CURLE_SEND_ERROR,
                                           CURLE_RECV_ERROR,
                                           CURLE_HTTP2_STREAM,
                                           CURLE_HTTP3,
                                           CURLE_QUIC_CONNECT_ERROR};
    return passing.count(error.code) > 0;
  }
  return error.code == 1005 || (error.code >= 500 && error.code <= 599);
}
