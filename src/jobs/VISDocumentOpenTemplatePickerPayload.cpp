/*
 * Describes a picked template by a table of two numeric members, documentId and
 * templateLanguageId, and gives the payload its source and the Word opener in place of the
 * standard one.
 */
#include "jobs/VISDocumentOpenTemplatePickerPayload.h"

#include "jobs/VISMacWordDocumentOpener.h"

VISDocumentOpenTemplatePickerPayload::VISDocumentOpenTemplatePickerPayload()
    : VISDescribedDocumentPayload(kSource, "Template Picker") {
  setDocumentOpener(std::make_shared<VISMacWordDocumentOpener>());
}

const VISPayloadMembers<VISDocumentOpenTemplatePickerPayload>&
VISDocumentOpenTemplatePickerPayload::members() {
  using Self = VISDocumentOpenTemplatePickerPayload;
  // Both IDs start at 1, so 0 is refused for either, each with its own error text. The tables hold
  // pointers to private fields, which can be formed only inside the class.
  static const VISPayloadMembers<Self> members{
      {.field = &Self::documentId_,
       .json = "documentId",
       .query = "DOCUMENTID",
       .log = "Document ID",
       .minimum = 1,
       .error = "DocumentId must be greater than zero"},
      {.field = &Self::templateLanguageId_,
       .json = "templateLanguageId",
       .query = "TEMPLATELANGUAGEID",
       .log = "Template Language ID",
       .minimum = 1,
       .error = "TemplateLanguageId must be greater than zero"},
  };
  return members;
}

const VISClassInfo& VISDocumentOpenTemplatePickerPayload::staticClassInfo() {
  static const VISClassInfo info = describedClassInfo<VISDocumentOpenTemplatePickerPayload>(
      "VISDocumentOpenTemplatePickerPayload");
  return info;
}
