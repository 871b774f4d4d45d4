#include "jobs/VISDocumentOpenDocumentLibraryPayload.h"

#include "foundation/VISErrors.h"
#include "jobs/VISPayloadFields.h"
#include "jobs/VISStandardDocumentOpener.h"
#include "json/VISClassInfoBuilder.h"

VISDocumentOpenDocumentLibraryPayload::VISDocumentOpenDocumentLibraryPayload() {
  setDocumentOpener(std::make_shared<VISStandardDocumentOpener>());
}

const VISClassInfo& VISDocumentOpenDocumentLibraryPayload::staticClassInfo() {
  static const VISClassInfo info =
      VISClassInfoBuilder<VISDocumentOpenDocumentLibraryPayload>(
          "VISDocumentOpenDocumentLibraryPayload", &VISDocumentOpenBasePayload::staticClassInfo())
          .number("documentId", &VISDocumentOpenDocumentLibraryPayload::documentId,
                  &VISDocumentOpenDocumentLibraryPayload::setDocumentId)
          .build();
  return info;
}

bool VISDocumentOpenDocumentLibraryPayload::shouldSerialize(const std::string& member) const {
  return VISDocumentOpenBasePayload::shouldSerialize(member) || member == "documentId";
}

bool VISDocumentOpenDocumentLibraryPayload::validate(VISError* error) const {
  if (!VISDocumentOpenBasePayload::validate(error)) return false;
  if (VISPayloadFields::below(documentId_, 1)) {
    return !VISErrors::setError(error, 1002, "DocumentId must be greater than zero");
  }
  if (source() != std::optional<std::string>(kSource)) {
    return !VISErrors::setError(error, 1006, "Source must be DOCLIB for this type");
  }
  return true;
}

std::map<std::string, std::string>
VISDocumentOpenDocumentLibraryPayload::createAutomationManagerQueryDictionary() const {
  std::map<std::string, std::string> result;
  result["SOURCE"] = kSource;
  result["DOCUMENTID"] = VISPayloadFields::text(documentId_);
  return result;
}

VISLogEntries VISDocumentOpenDocumentLibraryPayload::createLogDictionary() const {
  VISLogEntries entries;
  entries.emplace_back("Document ID", VISPayloadFields::text(documentId_));
  entries.emplace_back("Access Type", accessTypeText());
  entries.emplace_back("Source", "Document Library");
  return entries;
}

std::string VISDocumentOpenDocumentLibraryPayload::description() const {
  return "documentId:\t" + VISPayloadFields::text(documentId_) + "\n" + "accessType:\t" +
         accessTypeText();
}

bool VISDocumentOpenDocumentLibraryPayload::identifyingFieldsEqual(
    const VISDocumentOpenBasePayload& other) const {
  const auto& typed = static_cast<const VISDocumentOpenDocumentLibraryPayload&>(other);
  return VISPayloadFields::equal(documentId_, typed.documentId_);
}

std::size_t VISDocumentOpenDocumentLibraryPayload::identifyingFieldsHash() const {
  return VISPayloadFields::hash(documentId_);
}
