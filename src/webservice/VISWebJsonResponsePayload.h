#pragma once

#include <memory>
#include <string>

#include "foundation/VISError.h"
#include "json/VISSerializable.h"
#include "webservice/VISWebResponseStatus.h"

// The answer of every POST: a status code 0 to 4 (VISWebResponseStatus) and a message. Only
// statusCode and statusMessage are serialised.
class VISWebJsonResponsePayload : public VISSerializable {
 public:
  VISWebJsonResponsePayload() = default;
  // A code outside 0..4 fails with 1002 "Enum value was outside of the legal range".
  static std::shared_ptr<VISWebJsonResponsePayload> initWithResponse(int statusCode,
                                                                     const std::string& message,
                                                                     VISError* error = nullptr);

  int webResponseStatusCode() const { return webResponseStatusCode_; }
  VISNumber statusCode() const { return VISNumber(webResponseStatusCode_); }
  void setStatusCode(const VISNumber& value) {
    webResponseStatusCode_ = static_cast<int>(value.int64Value());
  }
  const std::string& statusMessage() const { return statusMessage_; }
  void setStatusMessage(const std::string& value) { statusMessage_ = value; }
  std::string statusCodeString() const;
  static std::string statusCodeString(int statusCode);

  const VISClassInfo& classInfo() const override;
  bool shouldSerialize(const std::string& member) const override;
  static const VISClassInfo& staticClassInfo();
  // Adds the answer classes to the class registry.
  static void registerClasses();

 protected:
  static bool isLegalStatus(int statusCode);
  int webResponseStatusCode_ = 0;
  std::string statusMessage_;
};
