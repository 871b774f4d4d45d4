#include "jobs/VISDocumentOpenTemplatePickerPayload.h"

#include "foundation/VISErrors.h"
#include "jobs/VISMacWordDocumentOpener.h"
#include "jobs/VISPayloadFields.h"
#include "json/VISClassInfoBuilder.h"

VISDocumentOpenTemplatePickerPayload::VISDocumentOpenTemplatePickerPayload() {
  setDocumentOpener(std::make_shared<VISMacWordDocumentOpener>());
}

const VISClassInfo& VISDocumentOpenTemplatePickerPayload::staticClassInfo() {
  static const VISClassInfo info =
      VISClassInfoBuilder<VISDocumentOpenTemplatePickerPayload>(
          "VISDocumentOpenTemplatePickerPayload", &VISDocumentOpenBasePayload::staticClassInfo())
          .number("documentId", &VISDocumentOpenTemplatePickerPayload::documentId,
                  &VISDocumentOpenTemplatePickerPayload::setDocumentId)
          .number("templateLanguageId", &VISDocumentOpenTemplatePickerPayload::templateLanguageId,
                  &VISDocumentOpenTemplatePickerPayload::setTemplateLanguageId)
          .build();
  return info;
}

bool VISDocumentOpenTemplatePickerPayload::shouldSerialize(const std::string& member) const {
  return VISDocumentOpenBasePayload::shouldSerialize(member) || member == "documentId" ||
         member == "templateLanguageId";
}

bool VISDocumentOpenTemplatePickerPayload::validate(VISError* error) const {
  if (!VISDocumentOpenBasePayload::validate(error)) return false;
  if (VISPayloadFields::below(documentId_, 1)) {
    return VISErrors::fail(error, 1002, "DocumentId must be greater than zero");
  }
  if (VISPayloadFields::below(templateLanguageId_, 1)) {
    return VISErrors::fail(error, 1002, "TemplateLanguageId must be greater than zero");
  }
  if (source() != std::optional<std::string>(kSource)) {
    return VISErrors::fail(error, 1006, "Source must be DOCTEMPLATE for this type");
  }
  return true;
}

std::map<std::string, std::string>
VISDocumentOpenTemplatePickerPayload::createAutomationManagerQueryDictionary() const {
  std::map<std::string, std::string> result;
  result["SOURCE"] = kSource;
  result["DOCUMENTID"] = VISPayloadFields::text(documentId_);
  result["TEMPLATELANGUAGEID"] = VISPayloadFields::text(templateLanguageId_);
  return result;
}

VISLogEntries VISDocumentOpenTemplatePickerPayload::createLogDictionary() const {
  VISLogEntries entries;
  entries.emplace_back("Document ID", VISPayloadFields::text(documentId_));
  entries.emplace_back("Template Language ID", VISPayloadFields::text(templateLanguageId_));
  entries.emplace_back("Access Type", accessTypeText());
  entries.emplace_back("Source", "Template Picker");
  return entries;
}

std::string VISDocumentOpenTemplatePickerPayload::description() const {
  return "documentId:\t" + VISPayloadFields::text(documentId_) + "\n" + "templateLanguageId:\t" +
         VISPayloadFields::text(templateLanguageId_) + "\n" + "accessType:\t" + accessTypeText();
}

bool VISDocumentOpenTemplatePickerPayload::identifyingFieldsEqual(
    const VISDocumentOpenBasePayload& other) const {
  const auto& typed = static_cast<const VISDocumentOpenTemplatePickerPayload&>(other);
  return VISPayloadFields::equal(documentId_, typed.documentId_) &&
         VISPayloadFields::equal(templateLanguageId_, typed.templateLanguageId_);
}

std::size_t VISDocumentOpenTemplatePickerPayload::identifyingFieldsHash() const {
  return VISPayloadFields::hash(documentId_) ^ VISPayloadFields::hash(templateLanguageId_);
}
