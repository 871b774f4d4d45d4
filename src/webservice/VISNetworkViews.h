#pragma once

#include <string>

// The support-mode network view of the local web services, keyed by the port as decimal text;
// the shell shows it. Called from the login and from the web services' request threads.
class VISNetworkViews {
 public:
  virtual ~VISNetworkViews() = default;
  // A web service opened its port ("http" or "https").
  virtual void addListener(const std::string& port, const std::string& protocol) = 0;
  // The web service on the port stopped.
  virtual void removeListener(const std::string& port) = 0;
  // The last exchange of the web service on the port, as the texts of the request and the
  // answer.
  virtual void updateListener(const std::string& port, const std::string& protocol,
                              const std::string& request, const std::string& response) = 0;
};
