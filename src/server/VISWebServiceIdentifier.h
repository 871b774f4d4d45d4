#pragma once

#include <cstddef>
#include <map>
#include <string>

// The identity of one Orvia connection (implemented by the login command). Two identities are
// equal when server URL, user id and domain id are equal; the session id plays no part.
class VISWebServiceIdentifier {
 public:
  virtual ~VISWebServiceIdentifier() = default;
  // The Orvia server's base URL as absolute text, for example "https://server/orvia".
  virtual std::string URL() const = 0;
  // The decoded session id. Never log it in clear: use VISSecretMasking.
  virtual std::string sessionId() const = 0;
  virtual long userId() const = 0;
  virtual long domainId() const = 0;
  virtual long domainProfileId() const = 0;
  virtual long languageId() const = 0;
  virtual long portFrom() const = 0;
  virtual long portTo() const = 0;
  // USERID, DOMAINID, TIMEZONE, APPSESSIONID, LANGUAGEID for every request of the connection.
  virtual std::map<std::string, std::string> createConnectionQueryStringParameters() const = 0;
  virtual std::string browserName() const = 0;
  // The session asks for no update check (the Installer's restart sets it).
  virtual bool skipUpdateCheck() const { return false; }
  // The login URI as received: after an update the new agent logs in again with it.
  virtual std::string originalVarnOrviaRestartURL() const { return {}; }
  virtual bool isEqual(const VISWebServiceIdentifier& other) const = 0;
  virtual std::size_t hash() const = 0;
};
