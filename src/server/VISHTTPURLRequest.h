#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/VISTypes.h"
#include "server/VISDownloadLimits.h"

class VISUploadFile;

// A request as the shared HTTP session sends it: the header list is sent exactly as given
// (the session adds none of its own), the body only when present.
struct VISHTTPURLRequest {
  std::string URL;
  std::string method = "GET";
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<VISData> body;
  // The body read from this file while it is sent (instead of `body`).
  std::shared_ptr<VISUploadFile> bodyFile;
  // An outside address: the answer is bounded by these limits and redirects are followed.
  std::optional<VISDownloadLimits> limits;
  // The answer's body goes to this new file (mode 0600) instead of memory.
  std::optional<VISPath> responseFile;

  // The value of the first header of that name (compared ignoring case).
  std::optional<std::string> valueForHeader(const std::string& name) const;
  // Replaces every header of that name (ignoring case) by one with this value.
  void setValueForHeader(const std::string& name, const std::string& value);
};
