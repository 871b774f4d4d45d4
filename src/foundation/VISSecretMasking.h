#pragma once

#include <string>

// The one masking of session ids used everywhere: logs, the URI record, served pages.
// Shows at most the first four characters and never the length.
class VISSecretMasking {
 public:
  static std::string maskSessionId(const std::string& sessionId);
  // The URI with the value of every query parameter named "sessionid" (any case) masked.
  static std::string maskSessionIdInURI(const std::string& uri);
};
