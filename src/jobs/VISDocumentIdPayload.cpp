#include "jobs/VISDocumentIdPayload.h"

#include "foundation/VISErrors.h"
#include "jobs/VISPayloadFields.h"

VISDocumentIdPayload::VISDocumentIdPayload(std::string source, std::string sourceDescription)
    : expectedSource_(std::move(source)), sourceDescription_(std::move(sourceDescription)) {}

bool VISDocumentIdPayload::shouldSerialize(const std::string& member) const {
  return VISDocumentOpenBasePayload::shouldSerialize(member) || member == "documentId";
}

bool VISDocumentIdPayload::validate(VISError* error) const {
  if (!VISDocumentOpenBasePayload::validate(error)) return false;
  if (VISPayloadFields::below(documentId_, 1)) {
    return VISErrors::fail(error, 1002, "DocumentId must be greater than zero");
  }
  if (source() != std::optional<std::string>(expectedSource_)) {
    return VISErrors::fail(error, 1006, "Source must be " + expectedSource_ + " for this type");
  }
  return true;
}

std::map<std::string, std::string> VISDocumentIdPayload::createAutomationManagerQueryDictionary()
    const {
  std::map<std::string, std::string> result;
  result["SOURCE"] = expectedSource_;
  result["DOCUMENTID"] = VISPayloadFields::text(documentId_);
  return result;
}

VISLogEntries VISDocumentIdPayload::createLogDictionary() const {
  VISLogEntries entries;
  entries.emplace_back("Document ID", VISPayloadFields::text(documentId_));
  entries.emplace_back("Access Type", accessTypeText());
  entries.emplace_back("Source", sourceDescription_);
  return entries;
}

std::string VISDocumentIdPayload::description() const {
  return "documentId:\t" + VISPayloadFields::text(documentId_) + "\n" + "accessType:\t" +
         accessTypeText();
}

bool VISDocumentIdPayload::identifyingFieldsEqual(const VISDocumentOpenBasePayload& other) const {
  // isEqual compares the classes first, so `other` is of this payload's own class.
  const auto& typed = static_cast<const VISDocumentIdPayload&>(other);
  return VISPayloadFields::equal(documentId_, typed.documentId_);
}

std::size_t VISDocumentIdPayload::identifyingFieldsHash() const {
  return VISPayloadFields::hash(documentId_);
}
