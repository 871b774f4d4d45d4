#pragma once

#include <optional>
#include <string>

#include "jobs/VISDocumentOpenBasePayload.h"

// An e-mail file in the server's temporary folder, named by a relative path.
class VISDocumentOpenIntegratedEmailTemporaryFilePayload : public VISDocumentOpenBasePayload {
 public:
  static constexpr const char* kSource = "INTEMAILFS";

  // Sets the opener that suits documents of this source.
  VISDocumentOpenIntegratedEmailTemporaryFilePayload();

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;

  [[nodiscard]] bool validate(VISError* error = nullptr) const override;
  std::map<std::string, std::string> createAutomationManagerQueryDictionary() const override;
  VISLogEntries createLogDictionary() const override;
  std::string description() const override;

  std::optional<std::string> filePath() const { return filePath_; }
  void setFilePath(const std::optional<std::string>& value) { filePath_ = value; }

 protected:
  bool identifyingFieldsEqual(const VISDocumentOpenBasePayload& other) const override;
  std::size_t identifyingFieldsHash() const override;

 private:
  std::optional<std::string> filePath_;
};
