#pragma once

#include <optional>
#include <string>

#include "jobs/VISDescribedDocumentPayload.h"

// A part of an e-mail stored in the Orvia database.
class VISDocumentOpenIntegratedEmailDatabasePayload
    : public VISDescribedDocumentPayload<VISDocumentOpenIntegratedEmailDatabasePayload> {
 public:
  static constexpr const char* kSource = "INTEMAIL";

  // Sets the opener that suits documents of this source.
  VISDocumentOpenIntegratedEmailDatabasePayload();

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  static const VISPayloadMembers<VISDocumentOpenIntegratedEmailDatabasePayload>& members();

  std::optional<VISNumber> emailId() const { return emailId_; }
  void setEmailId(const std::optional<VISNumber>& value) { emailId_ = value; }
  std::optional<VISNumber> partId() const { return partId_; }
  void setPartId(const std::optional<VISNumber>& value) { partId_ = value; }

 private:
  std::optional<VISNumber> emailId_;
  std::optional<VISNumber> partId_;
};
