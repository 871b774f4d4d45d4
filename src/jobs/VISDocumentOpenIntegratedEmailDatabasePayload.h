#pragma once

#include <optional>
#include <string>

#include "jobs/VISDocumentOpenBasePayload.h"

// A part of an e-mail stored in the Orvia database.
class VISDocumentOpenIntegratedEmailDatabasePayload : public VISDocumentOpenBasePayload {
 public:
  static constexpr const char* kSource = "INTEMAIL";

  // Sets the opener that suits documents of this source.
  VISDocumentOpenIntegratedEmailDatabasePayload();

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;

  [[nodiscard]] bool validate(VISError* error = nullptr) const override;
  std::map<std::string, std::string> createAutomationManagerQueryDictionary() const override;
  VISLogEntries createLogDictionary() const override;
  std::string description() const override;

  std::optional<VISNumber> emailId() const { return emailId_; }
  void setEmailId(const std::optional<VISNumber>& value) { emailId_ = value; }
  std::optional<VISNumber> partId() const { return partId_; }
  void setPartId(const std::optional<VISNumber>& value) { partId_ = value; }

 protected:
  bool identifyingFieldsEqual(const VISDocumentOpenBasePayload& other) const override;
  std::size_t identifyingFieldsHash() const override;

 private:
  std::optional<VISNumber> emailId_;
  std::optional<VISNumber> partId_;
};
