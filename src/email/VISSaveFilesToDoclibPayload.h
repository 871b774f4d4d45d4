#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "email/VISSaveFilesToDocumentLibraryResourceItem.h"
#include "foundation/VISLogging.h"
#include "jobs/VISSignaturePayload.h"

// A SAVEFILESTODOCLIB request (CV import): the files to store in the document library.
class VISSaveFilesToDoclibPayload : public VISSignaturePayload {
 public:
  using Items = std::vector<std::shared_ptr<VISSaveFilesToDocumentLibraryResourceItem>>;

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;
  std::optional<std::string> classType(const std::string& member) const override;

  VISLogEntries createLogDictionary() const { return {}; }

  const Items& files() const { return files_; }
  void setFiles(Items value) { files_ = std::move(value); }

 private:
  Items files_;
};
