#pragma once

#include <string>

// The reason phrases of HTTP status codes as the platform words them: the server client's
// errors and the local web service's answers use the same table.
class VISHTTPReasonPhrases {
 public:
  // Lower case ("URL" stays as it is): 404 gives "not found"; a code without a phrase of its
  // own gets its class's ("client error"), a code outside 100 to 599 "unknown".
  static std::string lowercase(long status);
  // Every word capitalised: 404 gives "Not Found", 203 "Non-Authoritative Information".
  static std::string capitalised(long status);
};
