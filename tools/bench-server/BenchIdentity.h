#pragma once

#include <map>
#include <string>

#include "server/VISAutomationManagerHelpers.h"
#include "server/VISWebServiceIdentifier.h"

namespace bench {

// The login the benchmark's services run for: session "BENCH", user 42, domain 7.
class BenchIdentity : public VISWebServiceIdentifier {
 public:
  explicit BenchIdentity(std::string url) : url_(std::move(url)) {
    (void)VISAutomationManagerHelpers::encode(std::string("42"), &user_);
    std::string domain, profile;
    (void)VISAutomationManagerHelpers::encode(std::string("7"), &domain);
    (void)VISAutomationManagerHelpers::encode(std::string("3"), &profile);
    domain_ = domain + "-" + profile;
  }
  std::string URL() const override { return url_; }
  std::string sessionId() const override { return "BENCH"; }
  long userId() const override { return 42; }
  long domainId() const override { return 7; }
  long domainProfileId() const override { return 3; }
  long languageId() const override { return 1; }
  long portFrom() const override { return 49152; }
  long portTo() const override { return 65535; }
  std::map<std::string, std::string> createConnectionQueryStringParameters() const override {
    return {{"USERID", user_},
            {"DOMAINID", domain_},
            {"TIMEZONE", VISAutomationManagerHelpers::systemTimeZoneOffset()},
            {"APPSESSIONID", "BENCH"},
            {"LANGUAGEID", "1"}};
  }
  std::string browserName() const override { return ""; }
  bool isEqual(const VISWebServiceIdentifier& other) const override { return &other == this; }
  std::size_t hash() const override { return 0; }

 private:
  std::string url_;
  // Encoded once: the ids never change.
  std::string user_, domain_;
};

}  // namespace bench
