#include "email/VISSendEmailPayload.h"

#include "foundation/VISErrors.h"
#include "jobs/VISPayloadFields.h"
#include "json/VISClassInfoBuilder.h"

const VISClassInfo& VISSendEmailPayload::staticClassInfo() {
  static const VISClassInfo info =
      VISClassInfoBuilder<VISSendEmailPayload>("VISSendEmailPayload",
                                               &VISSignaturePayload::staticClassInfo())
          .number("emailTemplateId", &VISSendEmailPayload::emailTemplateId,
                  &VISSendEmailPayload::setEmailTemplateId)
          .build();
  return info;
}

bool VISSendEmailPayload::shouldSerialize(const std::string& member) const {
  return VISSignaturePayload::shouldSerialize(member) || member == "emailTemplateId";
}

bool VISSendEmailPayload::validate(VISError* error) const {
  if (!VISSignaturePayload::validate(error)) return false;
  if (VISPayloadFields::below(emailTemplateId_, 1)) {
    return VISErrors::fail(error, 1002, "emailTemplateId must be greater than zero");
  }
  return true;
}

std::map<std::string, std::string> VISSendEmailPayload::createAutomationManagerQueryDictionary()
    const {
  return {{"SOURCE", "DOCLIB"}, {"DOCUMENTID", VISPayloadFields::text(emailTemplateId_)}};
}

VISLogEntries VISSendEmailPayload::createLogDictionary() const {
  return {{"Email Template ID", VISPayloadFields::text(emailTemplateId_)}};
}

std::string VISSendEmailPayload::description() const {
  return "emailTemplateId:\t" + VISPayloadFields::text(emailTemplateId_) + "\n";
}
