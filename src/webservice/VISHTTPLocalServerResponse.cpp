#include "webservice/VISHTTPLocalServerResponse.h"

#include <cctype>
#include <sstream>

VISHTTPLocalServerResponse::VISHTTPLocalServerResponse(
    int status, const std::map<std::string, std::string>& headers, const std::string& responseBody,
    const std::string& contentType)
    : responseText_(responseBody) {
  response_.statusCode = status;
  response_.reasonPhrase = statusMessageForStatusCode(status);
  response_.version = "HTTP/1.1";
  response_.body = responseText_;
  response_.setHeader("Content-Type", contentType);
  for (const auto& [name, value] : headers) response_.setHeader(name, value);
}

std::shared_ptr<VISHTTPLocalServerResponse> VISHTTPLocalServerResponse::responseWithStatus(
    int status, const std::map<std::string, std::string>& headers, const std::string& responseBody,
    const std::string& contentType) {
  return std::make_shared<VISHTTPLocalServerResponse>(status, headers, responseBody, contentType);
}

const std::map<std::string, std::string>& VISHTTPLocalServerResponse::accessControlHeaders() {
  static const std::map<std::string, std::string> headers = {
      {"Access-Control-Allow-Origin", "*"},
      {"Access-Control-Allow-Methods", "POST, OPTIONS"},
      {"Access-Control-Allow-Headers", "content-type"}};
  return headers;
}

std::string VISHTTPLocalServerResponse::reasonPhraseForStatusCode(int status) {
  switch (status) {
    case 100:
      return "continue";
    case 101:
      return "switching protocols";
    case 200:
      return "no error";
    case 201:
      return "created";
    case 202:
      return "accepted";
    case 204:
      return "no content";
    case 206:
      return "partial content";
    case 301:
      return "moved permanently";
    case 302:
      return "found";
    case 304:
      return "not modified";
    case 307:
      return "temporary redirect";
    case 400:
      return "bad request";
    case 401:
      return "unauthorized";
    case 403:
      return "forbidden";
    case 404:
      return "not found";
    case 405:
      return "method not allowed";
    case 406:
      return "unacceptable";
    case 408:
      return "request timed out";
    case 409:
      return "conflict";
    case 410:
      return "no longer exists";
    case 411:
      return "length required";
    case 413:
      return "request too large";
    case 414:
      return "requested URL too long";
    case 415:
      return "unsupported media type";
    case 429:
      return "too many requests";
    case 500:
      return "internal server error";
    case 501:
      return "unimplemented";
    case 502:
      return "bad gateway";
    case 503:
      return "service unavailable";
    case 504:
      return "gateway timed out";
    case 505:
      return "HTTP version not supported";
    default:
      break;
  }
  if (status >= 100 && status < 200) return "informational";
  if (status >= 200 && status < 300) return "success";
  if (status >= 300 && status < 400) return "redirected";
  if (status >= 400 && status < 500) return "client error";
  return "server error";
}

std::string VISHTTPLocalServerResponse::statusMessageForStatusCode(int status) {
  std::string phrase = status == 200 ? "OK" : reasonPhraseForStatusCode(status);
  bool wordStart = true;
  for (char& c : phrase) {
    if (wordStart) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    wordStart = c == ' ';
  }
  return phrase;
}

std::string VISHTTPLocalServerResponse::fullResponseText() const {
  std::ostringstream text;
  text << response_.version << " " << response_.statusCode << " " << response_.reasonPhrase << "\n";
  for (const auto& [name, value] : response_.headers) text << name << ": " << value << "\n";
  text << "\n" << responseText_;
  return text.str();
}
