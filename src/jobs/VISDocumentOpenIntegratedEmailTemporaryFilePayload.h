#pragma once

#include <optional>
#include <string>

#include "jobs/VISDescribedDocumentPayload.h"

// An e-mail file in the server's temporary folder, named by a relative path.
class VISDocumentOpenIntegratedEmailTemporaryFilePayload
    : public VISDescribedDocumentPayload<VISDocumentOpenIntegratedEmailTemporaryFilePayload> {
 public:
  static constexpr const char* kSource = "INTEMAILFS";

  // Sets the opener that suits documents of this source.
  VISDocumentOpenIntegratedEmailTemporaryFilePayload();

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  static const VISPayloadMembers<VISDocumentOpenIntegratedEmailTemporaryFilePayload>& members();

  std::optional<std::string> filePath() const { return filePath_; }
  void setFilePath(const std::optional<std::string>& value) { filePath_ = value; }

 private:
  std::optional<std::string> filePath_;
};
