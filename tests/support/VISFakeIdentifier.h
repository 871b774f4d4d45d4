/*
 * Holds a login's identity in public fields, filled by the constructor or written by the test
 * later. Equality and hash both read the URL, user and domain, so these must not change while the
 * object is a key in a hashed container.
 */
#pragma once

#include <functional>
#include <map>
#include <string>

#include "server/VISWebServiceIdentifier.h"

namespace vistest {

// A connection identity with plain fields; two are equal when URL, user and domain match, as
// for a real login.
class VISFakeIdentifier : public VISWebServiceIdentifier {
 public:
  VISFakeIdentifier() = default;
  VISFakeIdentifier(std::string url, long userId, long domainId, std::string sessionId = "s",
                    long portFromValue = 49152, long portToValue = 65535)
      : url(std::move(url)),
        session(std::move(sessionId)),
        user(userId),
        domain(domainId),
        from(portFromValue),
        to(portToValue) {}

  std::string URL() const override { return url; }
  std::string sessionId() const override { return session; }
  long userId() const override { return user; }
  long domainId() const override { return domain; }
  long domainProfileId() const override { return profile; }
  long languageId() const override { return language; }
  long portFrom() const override { return from; }
  long portTo() const override { return to; }
  std::map<std::string, std::string> createConnectionQueryStringParameters() const override {
    return {};
  }
  std::string browserName() const override { return ""; }
  // Sessions, ports, profile and language do not count: two logins that differ only in sessions
  // "a" and "b" are equal.
  bool isEqual(const VISWebServiceIdentifier& other) const override {
    return other.URL() == URL() && other.userId() == userId() && other.domainId() == domainId();
  }
  // Uses the same three values as isEqual, so equal fakes hash alike. Users and domains 3/5 and
  // 5/3 collide, and isEqual then tells them apart.
  std::size_t hash() const override {
    return std::hash<std::string>()(url) ^ std::hash<long>()(user) ^ std::hash<long>()(domain);
  }

  std::string url;
  std::string session = "s";
  long user = 0;
  long domain = 0;
  long profile = 1;
  long language = 1;
  long from = 49152;
  long to = 65535;
};

}  // namespace vistest
