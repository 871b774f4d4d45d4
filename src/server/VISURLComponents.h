#pragma once

#include <optional>
#include <string>

// The parts of an absolute http(s) URL as libcurl's URL parser reads them.
class VISURLComponents {
 public:
  // None when the text is not an absolute URL with a host.
  static std::optional<VISURLComponents> parse(const std::string& URL);

  const std::string& scheme() const { return scheme_; }
  // Without brackets for IPv6 literals.
  const std::string& host() const { return host_; }
  // Only an explicit port.
  const std::optional<long>& port() const { return port_; }
  // "/" when the URL names no path.
  const std::string& path() const { return path_; }
  const std::optional<std::string>& query() const { return query_; }
  // The host as it goes into a URL (IPv6 literals in brackets).
  std::string hostForURL() const;

 private:
  std::string scheme_;
  std::string host_;
  std::optional<long> port_;
  std::string path_;
  std::optional<std::string> query_;
};
