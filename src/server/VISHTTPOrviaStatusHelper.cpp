#include "server/VISHTTPOrviaStatusHelper.h"

#include <curl/curl.h>

#include <set>

#include "foundation/VISErrorCode.h"
#include "foundation/VISHTTPReasonPhrases.h"
#include "server/VISHTTPSession.h"

std::optional<VISError> VISHTTPOrviaStatusHelper::createErrorFor(std::optional<long> status) {
  if (!status) return std::nullopt;
  return VISError::make(VISError::kAgentDomain, *status,
                        "HTTP " + std::to_string(*status) + " - " + reasonPhrase(*status));
}

std::string VISHTTPOrviaStatusHelper::reasonPhrase(long status) {
  return VISHTTPReasonPhrases::capitalised(status);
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
  return error.code == VISErrorBadRequest || (error.code >= 500 && error.code <= 599);
}
