#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The HTTP answer as the session received it: status, header fields in arrival order and the
// final URL (after the redirects the session followed on its own).
class VISHTTPURLResponse {
 public:
  VISHTTPURLResponse() = default;
  VISHTTPURLResponse(long statusCode, std::vector<std::pair<std::string, std::string>> headers,
                     std::string URL);

  long statusCode() const { return statusCode_; }
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }
  const std::string& URL() const { return URL_; }

  // The value of the last header of that name (compared ignoring case).
  std::optional<std::string> valueForHeader(const std::string& name) const;
  // The file name the Content-Disposition header suggests (filename*=UTF-8''... decoded,
  // else filename=, quotes removed); none without such a header or parameter.
  std::optional<std::string> suggestedFilename() const;
  // The percent-decoded last segment of the URL's path; empty when the path has none.
  std::string lastPathComponent() const;

 private:
  long statusCode_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::string URL_;
};
