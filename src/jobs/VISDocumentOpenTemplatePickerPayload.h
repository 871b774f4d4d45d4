#pragma once

#include <optional>
#include <string>

#include "jobs/VISDescribedDocumentPayload.h"

// A document template chosen in the template picker; opened with the word processor.
class VISDocumentOpenTemplatePickerPayload
    : public VISDescribedDocumentPayload<VISDocumentOpenTemplatePickerPayload> {
 public:
  static constexpr const char* kSource = "DOCTEMPLATE";

  // Sets the opener that suits documents of this source.
  VISDocumentOpenTemplatePickerPayload();

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  static const VISPayloadMembers<VISDocumentOpenTemplatePickerPayload>& members();

  std::optional<VISNumber> documentId() const { return documentId_; }
  void setDocumentId(const std::optional<VISNumber>& value) { documentId_ = value; }
  std::optional<VISNumber> templateLanguageId() const { return templateLanguageId_; }
  void setTemplateLanguageId(const std::optional<VISNumber>& value) { templateLanguageId_ = value; }

 private:
  std::optional<VISNumber> documentId_;
  std::optional<VISNumber> templateLanguageId_;
};
