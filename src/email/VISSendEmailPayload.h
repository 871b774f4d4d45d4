#pragma once

#include <map>
#include <optional>
#include <string>

#include "foundation/VISLogging.h"
#include "jobs/VISPayloadMembers.h"
#include "jobs/VISSignaturePayload.h"

// A SENDEMAIL request: the document-library id of the e-mail template.
class VISSendEmailPayload : public VISSignaturePayload {
 public:
  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;
  static const VISPayloadMembers<VISSendEmailPayload>& members();

  // The envelope's rules, then 1002 "emailTemplateId must be greater than zero".
  [[nodiscard]] bool validate(VISError* error = nullptr) const override;
  // "SOURCE" = "DOCLIB", "DOCUMENTID" = the template id: the parameters that fetch the template.
  std::map<std::string, std::string> createAutomationManagerQueryDictionary() const;
  VISLogEntries createLogDictionary() const;
  std::string description() const override;

  std::optional<VISNumber> emailTemplateId() const { return emailTemplateId_; }
  void setEmailTemplateId(const std::optional<VISNumber>& value) { emailTemplateId_ = value; }

 private:
  std::optional<VISNumber> emailTemplateId_;
};
