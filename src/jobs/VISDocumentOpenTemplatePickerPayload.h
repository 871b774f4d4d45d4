#pragma once

#include <optional>
#include <string>

#include "jobs/VISDocumentOpenBasePayload.h"

// A document template chosen in the template picker; opened with the word processor.
class VISDocumentOpenTemplatePickerPayload : public VISDocumentOpenBasePayload {
 public:
  static constexpr const char* kSource = "DOCTEMPLATE";

  // Sets the opener that suits documents of this source.
  VISDocumentOpenTemplatePickerPayload();

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;

  [[nodiscard]] bool validate(VISError* error = nullptr) const override;
  std::map<std::string, std::string> createAutomationManagerQueryDictionary() const override;
  VISLogEntries createLogDictionary() const override;
  std::string description() const override;

  std::optional<VISNumber> documentId() const { return documentId_; }
  void setDocumentId(const std::optional<VISNumber>& value) { documentId_ = value; }
  std::optional<VISNumber> templateLanguageId() const { return templateLanguageId_; }
  void setTemplateLanguageId(const std::optional<VISNumber>& value) { templateLanguageId_ = value; }

 protected:
  bool identifyingFieldsEqual(const VISDocumentOpenBasePayload& other) const override;
  std::size_t identifyingFieldsHash() const override;

 private:
  std::optional<VISNumber> documentId_;
  std::optional<VISNumber> templateLanguageId_;
};
