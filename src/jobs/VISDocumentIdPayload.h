#pragma once

#include <optional>
#include <string>

#include "jobs/VISDocumentOpenBasePayload.h"

// A document named by its id alone. Library and mailbox documents are read alike and differ
// only in their source; each stays a class of its own for the request's `$type`.
class VISDocumentIdPayload : public VISDocumentOpenBasePayload {
 public:
  bool shouldSerialize(const std::string& member) const override;

  [[nodiscard]] bool validate(VISError* error = nullptr) const override;
  std::map<std::string, std::string> createAutomationManagerQueryDictionary() const override;
  VISLogEntries createLogDictionary() const override;
  std::string description() const override;

  std::optional<VISNumber> documentId() const { return documentId_; }
  void setDocumentId(const std::optional<VISNumber>& value) { documentId_ = value; }

 protected:
  // `source` is the request's source text, `sourceDescription` the log's name for it.
  VISDocumentIdPayload(std::string source, std::string sourceDescription);

  bool identifyingFieldsEqual(const VISDocumentOpenBasePayload& other) const override;
  std::size_t identifyingFieldsHash() const override;

 private:
  std::string expectedSource_;
  std::string sourceDescription_;
  std::optional<VISNumber> documentId_;
};
