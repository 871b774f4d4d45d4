#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/VISAutomationManagerCommandFactory.h"
#include "app/VISAutomationManagerCommandInfo.h"
#include "foundation/VISError.h"
#include "json/VISSerializable.h"
#include "server/VISOrviaCommunicationsFactory.h"
#include "server/VISWebServiceIdentifier.h"

class VISAutomationManagerLoginCommandInfoValidator;
class VISConfigurationManagers;
class VISHTTPOrviaServers;
class VISLocalizationManagers;
class VISNotificationManagers;
class VISOrviaCommunications;
class VISUpdateManagers;
class VISWebServiceManagers;

// The login command of a `varnorvia://Command/AM/Login?...` URI. Parsing and checks happen at
// construction; execute brings the connection into service. The object then lives on as the
// connection's identity: equal when server URL, user id and domain id are equal.
class VISAutomationManagerLoginCommandInfo
    : public VISAutomationManagerCommandInfo,
      public VISWebServiceIdentifier,
      public VISSerializable,
      public std::enable_shared_from_this<VISAutomationManagerLoginCommandInfo> {
 public:
  static constexpr long kDefaultPortFrom = 49152;
  static constexpr long kDefaultPortTo = 65535;
  // The server's special port code for "no port of the range could be opened".
  static constexpr long kNoPortFailureCode = -2;

  // initWithURL: parses and checks the login URI; none with the error set on failure, the
  // error cleared on success.
  static std::shared_ptr<VISAutomationManagerLoginCommandInfo> initWithURL(
      const std::optional<std::string>& url, const VISCommandContext& context,
      VISError* error = nullptr);
  // The command factory's login branch: a login with the factory's context.
  static VISAutomationManagerCommandFactory::LoginCreator loginCreator();
  // The plain init, as when a connection is read back from a saved job.
  VISAutomationManagerLoginCommandInfo();
  ~VISAutomationManagerLoginCommandInfo() override;

  [[nodiscard]] bool execute(VISError* error = nullptr) override;

  // VISWebServiceIdentifier
  std::string URL() const override { return URL_.value_or(""); }
  std::string sessionId() const override { return sessionId_.value_or(""); }
  long userId() const override { return userId_; }
  long domainId() const override { return domainId_; }
  long domainProfileId() const override { return domainProfileId_; }
  long languageId() const override { return languageId_; }
  long portFrom() const override { return portFrom_; }
  long portTo() const override { return portTo_; }
  std::map<std::string, std::string> createConnectionQueryStringParameters() const override;
  std::string browserName() const override;
  bool isEqual(const VISWebServiceIdentifier& other) const override;
  std::size_t hash() const override;

  // VISSerializable
  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;
  std::optional<std::string> classType(const std::string& member) const override;
  void updateSerializableProperties();
  static void registerClasses();

  bool hasURL() const { return URL_.has_value(); }
  const std::optional<std::string>& rawSessionId() const { return sessionId_; }
  bool skipUpdateCheck() const override { return skipUpdateCheck_; }
  std::string originalVarnOrviaRestartURL() const override { return originalVarnOrviaRestartURL_; }
  const std::map<std::string, std::string>& parameters() const { return parameters_; }
  const std::vector<std::string>& serializableProperties() const { return serializableProperties_; }

  // The steps of the construction, in their order.
  [[nodiscard]] bool createURIQueryStringDictionary(const std::optional<std::string>& url,
                                                    VISError* error);
  void initializePortRange();
  [[nodiscard]] bool initializeConnectionInfo(VISError* error);
  [[nodiscard]] bool decodeSessionId(VISError* error);

  // Text of the query parameter (name in any case), following the parameter-reading rules:
  // 1000 "The key: %@ has a nil value", 1004 "The key: %@ has an empty value".
  [[nodiscard]] bool getStringParameter(const std::string& name, std::string* into,
                                        VISError* error) const;
  // A decimal number, or with allowEncoding one in the Automation Manager number encoding.
  [[nodiscard]] bool getNumberParameter(const std::string& name, long* into, bool allowEncoding,
                                        VISError* error) const;

  // For the field checks (the validator reads them).
  friend class VISAutomationManagerLoginCommandInfoValidator;

 private:
  void writeParameterLog() const;
  void writeLog(const std::string& message, long indentation) const;
  [[nodiscard]] bool notifyOrviaForConnection(
      const std::shared_ptr<VISOrviaCommunications>& connection, long port, VISError* error);
  void updateConfiguration(const std::shared_ptr<VISOrviaCommunications>& connection);

  VISCommandContext context_;
  std::optional<std::string> URL_;
  std::optional<std::string> sessionId_;
  long userId_ = 0;
  long domainId_ = 0;
  long domainProfileId_ = 0;
  long languageId_ = 0;
  long portFrom_ = kDefaultPortFrom;
  long portTo_ = kDefaultPortTo;
  bool skipUpdateCheck_ = false;
  std::string originalVarnOrviaRestartURL_;
  std::map<std::string, std::string> parameters_;
  std::vector<std::string> serializableProperties_;
  std::unique_ptr<VISAutomationManagerLoginCommandInfoValidator> validator_;
  // The encoded ids of the connection parameters, made again only when an id changed: every
  // call to the Orvia server sends them.
  struct EncodedIds {
    long user = 0, domain = 0, profile = 0;
    std::string userText, domainText;
  };
  mutable std::mutex encodedIdsMutex_;
  mutable std::optional<EncodedIds> encodedIds_;
};
