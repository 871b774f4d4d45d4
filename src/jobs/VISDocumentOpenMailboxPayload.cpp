#include "jobs/VISDocumentOpenMailboxPayload.h"

#include "foundation/VISErrors.h"
#include "jobs/VISPayloadFields.h"
#include "jobs/VISStandardDocumentOpener.h"
#include "json/VISClassInfoBuilder.h"

VISDocumentOpenMailboxPayload::VISDocumentOpenMailboxPayload() {
  setDocumentOpener(std::make_shared<VISStandardDocumentOpener>());
}

const VISClassInfo& VISDocumentOpenMailboxPayload::staticClassInfo() {
  static const VISClassInfo info =
      VISClassInfoBuilder<VISDocumentOpenMailboxPayload>(
          "VISDocumentOpenMailboxPayload", &VISDocumentOpenBasePayload::staticClassInfo())
          .number("documentId", &VISDocumentOpenMailboxPayload::documentId,
                  &VISDocumentOpenMailboxPayload::setDocumentId)
          .build();
  return info;
}

bool VISDocumentOpenMailboxPayload::shouldSerialize(const std::string& member) const {
  return VISDocumentOpenBasePayload::shouldSerialize(member) || member == "documentId";
}

bool VISDocumentOpenMailboxPayload::validate(VISError* error) const {
  if (!VISDocumentOpenBasePayload::validate(error)) return false;
  if (VISPayloadFields::below(documentId_, 1)) {
    return !VISErrors::setError(error, 1002, "DocumentId must be greater than zero");
  }
  if (source() != std::optional<std::string>(kSource)) {
    return !VISErrors::setError(error, 1006, "Source must be MAILBOX for this type");
  }
  return true;
}

std::map<std::string, std::string>
VISDocumentOpenMailboxPayload::createAutomationManagerQueryDictionary() const {
  std::map<std::string, std::string> result;
  result["SOURCE"] = kSource;
  result["DOCUMENTID"] = VISPayloadFields::text(documentId_);
  return result;
}

VISLogEntries VISDocumentOpenMailboxPayload::createLogDictionary() const {
  VISLogEntries entries;
  entries.emplace_back("Document ID", VISPayloadFields::text(documentId_));
  entries.emplace_back("Access Type", accessTypeText());
  entries.emplace_back("Source", "Mailbox");
  return entries;
}

std::string VISDocumentOpenMailboxPayload::description() const {
  return "documentId:\t" + VISPayloadFields::text(documentId_) + "\n" + "accessType:\t" +
         accessTypeText();
}

bool VISDocumentOpenMailboxPayload::identifyingFieldsEqual(
    const VISDocumentOpenBasePayload& other) const {
  const auto& typed = static_cast<const VISDocumentOpenMailboxPayload&>(other);
  return VISPayloadFields::equal(documentId_, typed.documentId_);
}

std::size_t VISDocumentOpenMailboxPayload::identifyingFieldsHash() const {
  return VISPayloadFields::hash(documentId_);
}
