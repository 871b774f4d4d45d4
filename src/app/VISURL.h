#pragma once

#include <optional>
#include <string>
#include <vector>

// A URI text read the way the agent's commands need it (RFC 3986 characters only): scheme,
// authority, path components (the leading "/" is component 0, empty segments are dropped) and
// the raw query.
class VISURL {
 public:
  // None when the text holds characters a URI cannot hold or a broken percent escape.
  static std::optional<VISURL> parse(const std::string& text);
  // None for a broken escape or a result that is not UTF-8.
  static std::optional<std::string> percentDecode(const std::string& text);

  const std::string& text() const { return text_; }
  const std::string& scheme() const { return scheme_; }  // empty when there is none
  const std::string& host() const { return host_; }
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }  // still percent-encoded
  // Percent-decoded path components.
  const std::vector<std::string>& pathComponents() const { return pathComponents_; }

 private:
  std::string text_;
  std::string scheme_;
  std::string host_;
  std::string path_;
  std::optional<std::string> query_;
  std::vector<std::string> pathComponents_;
};
