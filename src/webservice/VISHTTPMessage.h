#pragma once

#include <map>
#include <string>

#include "foundation/VISTypes.h"

// One HTTP message as the agent's web layer sees it, request or response. Header names are
// kept as given; setting a header of an existing name (any case) replaces it.
struct VISHTTPMessage {
  // Request side.
  std::string method;
  std::string target;  // path and query as received ("/jsontest?x=1")
  // Response side.
  int statusCode = 0;
  std::string reasonPhrase;
  // Both.
  std::string version = "HTTP/1.1";
  std::map<std::string, std::string> headers;
  VISData body;

  void setHeader(const std::string& name, const std::string& value);
  // The value of the header of that name (any case), or empty text.
  std::string header(const std::string& name) const;
  bool appendBody(const char* data, size_t length);
};
