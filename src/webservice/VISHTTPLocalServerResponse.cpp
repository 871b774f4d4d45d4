/*
 * Builds an HTTP/1.1 answer from a status, headers and a body, and can render it as text. The
 * constructor fills the message once, taking the reason phrase from the status. The access control
 * fields are not added here, so a caller that wants them passes them in with its headers.
 */
#include "webservice/VISHTTPLocalServerResponse.h"

#include <sstream>

#include "foundation/VISHTTPReasonPhrases.h"

VISHTTPLocalServerResponse::VISHTTPLocalServerResponse(
    int status, const std::map<std::string, std::string>& headers, const std::string& responseBody,
    const std::string& contentType)
    : responseText_(responseBody) {
  response_.statusCode = status;
  response_.reasonPhrase = statusMessageForStatusCode(status);
  response_.version = "HTTP/1.1";
  response_.body = responseText_;
  response_.setHeader("Content-Type", contentType);
  // Applied after Content-Type, so the caller's fields are set last.
  for (const auto& [name, value] : headers) response_.setHeader(name, value);
}

std::shared_ptr<VISHTTPLocalServerResponse> VISHTTPLocalServerResponse::responseWithStatus(
    int status, const std::map<std::string, std::string>& headers, const std::string& responseBody,
    const std::string& contentType) {
  return std::make_shared<VISHTTPLocalServerResponse>(status, headers, responseBody, contentType);
}

const std::map<std::string, std::string>& VISHTTPLocalServerResponse::accessControlHeaders() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::map<std::string, std::string> headers = {
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Allow-Methods", "POST, OPTIONS"},
      {"Access-Control-Allow-Headers", "content-type"}};
  return headers;
}

std::string VISHTTPLocalServerResponse::reasonPhraseForStatusCode(int status) {
  return VISHTTPReasonPhrases::lowercase(status);
}

std::string VISHTTPLocalServerResponse::statusMessageForStatusCode(int status) {
  // 200 gets its fixed spelling here and bypasses the capitalising helper.
  return status == 200 ? "OK" : VISHTTPReasonPhrases::capitalised(status);
}

std::string VISHTTPLocalServerResponse::fullResponseText() const {
  std::ostringstream text;
  // Lines end in a bare newline, not the CRLF of HTTP on the wire; a 404 starts "HTTP/1.1 404 Not
  // Found".
  text << response_.version << " " << response_.statusCode << " " << response_.reasonPhrase << "\n";
  for (const auto& [name, value] : response_.headers) text << name << ": " << value << "\n";
  text << "\n" << responseText_;
  return text.str();
}
