/*
 * Presents one parsed HTTP message as a URL, a path, body text and a readable dump. The accessors
 * build their strings from the stored message on each call. Body access goes through utf8Body, so
 * bodyText and fullRequestText share one remembered check.
 */
#include "webservice/VISHTTPLocalServerRequest.h"

#include <sstream>

#include "foundation/VISStringHelpers.h"

VISHTTPLocalServerRequest::VISHTTPLocalServerRequest(VISHTTPMessage request, bool isSecure)
    : request_(std::move(request)), isSecure_(isSecure) {}

std::string VISHTTPLocalServerRequest::URL() const {
  std::string host = request_.header("Host");
  if (host.empty()) host = "localhost";
  std::string target = request_.target.empty() ? "/" : request_.target;
  return std::string(isSecure_ ? "https" : "http") + "://" + host + target;
}

std::string VISHTTPLocalServerRequest::path() const {
  std::string target = request_.target.empty() ? "/" : request_.target;
  // Cuts at whichever of the two comes first: "/a?x=1#y" gives "/a".
  size_t end = target.find_first_of("?#");
  return end == std::string::npos ? target : target.substr(0, end);
}

bool VISHTTPLocalServerRequest::isValidUTF8(const std::string& bytes) {
  return VISStringHelpers::isValidUTF8(bytes);
}

// The body is looked at more than once per request; it is checked once.
const std::string* VISHTTPLocalServerRequest::utf8Body() const {
  // An unset optional means not yet checked; a stored false keeps a bad body from being scanned
  // again.
  if (!validUTF8_) validUTF8_ = isValidUTF8(request_.body);
  return *validUTF8_ ? &request_.body : nullptr;
}

std::optional<std::string> VISHTTPLocalServerRequest::bodyText() const {
  const std::string* body = utf8Body();
  return body ? std::optional<std::string>(*body) : std::nullopt;
}

std::string VISHTTPLocalServerRequest::fullRequestText() const {
  std::ostringstream text;
  // Uses path(), so a query string does not appear in this text.
  text << request_.method << " " << path() << " " << request_.version << "\n";
  for (const auto& [name, value] : request_.headers) text << name << ": " << value << "\n";
  text << "\n";
  // A body that is not valid UTF-8 is left out; the head is still written.
  if (const std::string* body = utf8Body()) text << *body;
  return text.str();
}
