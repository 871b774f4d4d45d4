#pragma once

#include <optional>
#include <string>

#include "jobs/VISDocumentOpenBasePayload.h"

// A document of the Orvia document library.
class VISDocumentOpenDocumentLibraryPayload : public VISDocumentOpenBasePayload {
 public:
  static constexpr const char* kSource = "DOCLIB";

  // Sets the opener that suits documents of this source.
  VISDocumentOpenDocumentLibraryPayload();

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;

  bool validate(VISError* error = nullptr) const override;
  std::map<std::string, std::string> createAutomationManagerQueryDictionary() const override;
  VISLogEntries createLogDictionary() const override;
  std::string description() const override;

  std::optional<VISNumber> documentId() const { return documentId_; }
  void setDocumentId(const std::optional<VISNumber>& value) { documentId_ = value; }

 protected:
  bool identifyingFieldsEqual(const VISDocumentOpenBasePayload& other) const override;
  std::size_t identifyingFieldsHash() const override;

 private:
  std::optional<VISNumber> documentId_;
};
