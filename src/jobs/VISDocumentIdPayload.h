#pragma once

#include <optional>
#include <string>

#include "jobs/VISDescribedDocumentPayload.h"

// A document named by its id alone. Library and mailbox documents are read alike and differ
// only in their source; each stays a class of its own for the request's `$type`.
class VISDocumentIdPayload : public VISDescribedDocumentPayload<VISDocumentIdPayload> {
 public:
  static const VISPayloadMembers<VISDocumentIdPayload>& members();

  std::optional<VISNumber> documentId() const { return documentId_; }
  void setDocumentId(const std::optional<VISNumber>& value) { documentId_ = value; }

 protected:
  // `source` is the request's source text, `sourceDescription` the log's name for it.
  VISDocumentIdPayload(std::string source, std::string sourceDescription)
      : VISDescribedDocumentPayload(std::move(source), std::move(sourceDescription)) {}

 private:
  std::optional<VISNumber> documentId_;
};
