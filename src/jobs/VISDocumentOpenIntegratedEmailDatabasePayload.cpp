#include "jobs/VISDocumentOpenIntegratedEmailDatabasePayload.h"

#include "foundation/VISErrors.h"
#include "jobs/VISPayloadFields.h"
#include "jobs/VISStandardDocumentOpener.h"
#include "json/VISClassInfoBuilder.h"

VISDocumentOpenIntegratedEmailDatabasePayload::VISDocumentOpenIntegratedEmailDatabasePayload() {
  setDocumentOpener(std::make_shared<VISStandardDocumentOpener>());
}

const VISClassInfo& VISDocumentOpenIntegratedEmailDatabasePayload::staticClassInfo() {
  static const VISClassInfo info =
      VISClassInfoBuilder<VISDocumentOpenIntegratedEmailDatabasePayload>(
          "VISDocumentOpenIntegratedEmailDatabasePayload",
          &VISDocumentOpenBasePayload::staticClassInfo())
          .number("emailId", &VISDocumentOpenIntegratedEmailDatabasePayload::emailId,
                  &VISDocumentOpenIntegratedEmailDatabasePayload::setEmailId)
          .number("partId", &VISDocumentOpenIntegratedEmailDatabasePayload::partId,
                  &VISDocumentOpenIntegratedEmailDatabasePayload::setPartId)
          .build();
  return info;
}

bool VISDocumentOpenIntegratedEmailDatabasePayload::shouldSerialize(
    const std::string& member) const {
  return VISDocumentOpenBasePayload::shouldSerialize(member) || member == "emailId" ||
         member == "partId";
}

bool VISDocumentOpenIntegratedEmailDatabasePayload::validate(VISError* error) const {
  if (!VISDocumentOpenBasePayload::validate(error)) return false;
  if (VISPayloadFields::below(emailId_, 1)) {
    return VISErrors::fail(error, 1002, "EmailId must be greater than zero");
  }
  if (VISPayloadFields::below(partId_, 0)) {
    return VISErrors::fail(error, 1002, "PartId must be greater or equal to zero");
  }
  if (source() != std::optional<std::string>(kSource)) {
    return VISErrors::fail(error, 1006, "Source must be INTEMAIL for this type");
  }
  return true;
}

std::map<std::string, std::string>
VISDocumentOpenIntegratedEmailDatabasePayload::createAutomationManagerQueryDictionary() const {
  std::map<std::string, std::string> result;
  result["SOURCE"] = kSource;
  result["EMAILID"] = VISPayloadFields::text(emailId_);
  result["PARTID"] = VISPayloadFields::text(partId_);
  return result;
}

VISLogEntries VISDocumentOpenIntegratedEmailDatabasePayload::createLogDictionary() const {
  VISLogEntries entries;
  entries.emplace_back("Email ID", VISPayloadFields::text(emailId_));
  entries.emplace_back("Part ID", VISPayloadFields::text(partId_));
  entries.emplace_back("Access Type", accessTypeText());
  entries.emplace_back("Source", "Integrated Email Database");
  return entries;
}

std::string VISDocumentOpenIntegratedEmailDatabasePayload::description() const {
  return "emailId:\t" + VISPayloadFields::text(emailId_) + "\n" + "partId:\t" +
         VISPayloadFields::text(partId_) + "\n" + "accessType:\t" + accessTypeText();
}

bool VISDocumentOpenIntegratedEmailDatabasePayload::identifyingFieldsEqual(
    const VISDocumentOpenBasePayload& other) const {
  const auto& typed = static_cast<const VISDocumentOpenIntegratedEmailDatabasePayload&>(other);
  return VISPayloadFields::equal(emailId_, typed.emailId_) &&
         VISPayloadFields::equal(partId_, typed.partId_);
}

std::size_t VISDocumentOpenIntegratedEmailDatabasePayload::identifyingFieldsHash() const {
  return VISPayloadFields::hash(emailId_) ^ VISPayloadFields::hash(partId_);
}
