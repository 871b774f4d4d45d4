#pragma once

#include <optional>
#include <string>

#include "foundation/VISNumber.h"
#include "jobs/VISPayloads.h"
#include "json/VISSerializable.h"

// The envelope of every JSON request: `type`, `sessionId`, `domainId`.
class VISSignaturePayload : public VISPayloads, public VISSerializable {
 public:
  VISSignaturePayload() = default;
  ~VISSignaturePayload() override = default;

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;

  [[nodiscard]] bool validate(VISError* error = nullptr) const override;
  std::optional<std::string> type() const override { return type_; }
  void setType(const std::optional<std::string>& value) override { type_ = value; }
  std::optional<std::string> sessionId() const { return sessionId_; }
  void setSessionId(const std::optional<std::string>& value) { sessionId_ = value; }
  std::optional<VISNumber> domainId() const { return domainId_; }
  void setDomainId(const std::optional<VISNumber>& value) { domainId_ = value; }

  // The payload's text form for logs (never carries the session id).
  virtual std::string description() const;

 private:
  std::optional<std::string> type_;
  std::optional<std::string> sessionId_;
  std::optional<VISNumber> domainId_;
};
