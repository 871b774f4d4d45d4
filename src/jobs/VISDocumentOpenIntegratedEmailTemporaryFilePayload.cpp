#include "jobs/VISDocumentOpenIntegratedEmailTemporaryFilePayload.h"

#include "foundation/VISErrors.h"
#include "jobs/VISPayloadFields.h"
#include "jobs/VISStandardDocumentOpener.h"
#include "json/VISClassInfoBuilder.h"

VISDocumentOpenIntegratedEmailTemporaryFilePayload::
    VISDocumentOpenIntegratedEmailTemporaryFilePayload() {
  setDocumentOpener(std::make_shared<VISStandardDocumentOpener>());
}

const VISClassInfo& VISDocumentOpenIntegratedEmailTemporaryFilePayload::staticClassInfo() {
  static const VISClassInfo info =
      VISClassInfoBuilder<VISDocumentOpenIntegratedEmailTemporaryFilePayload>(
          "VISDocumentOpenIntegratedEmailTemporaryFilePayload",
          &VISDocumentOpenBasePayload::staticClassInfo())
          .string("filePath", &VISDocumentOpenIntegratedEmailTemporaryFilePayload::filePath,
                  &VISDocumentOpenIntegratedEmailTemporaryFilePayload::setFilePath)
          .build();
  return info;
}

bool VISDocumentOpenIntegratedEmailTemporaryFilePayload::shouldSerialize(
    const std::string& member) const {
  return VISDocumentOpenBasePayload::shouldSerialize(member) || member == "filePath";
}

bool VISDocumentOpenIntegratedEmailTemporaryFilePayload::validate(VISError* error) const {
  if (!VISDocumentOpenBasePayload::validate(error)) return false;
  if (!filePath_) {
    return VISErrors::fail(error, 1002, "filePath is nil");
  }
  if (!VISPayloadFields::isRelativeURL(*filePath_)) {
    return VISErrors::fail(error, 1002, "filePath must be a relative path");
  }
  if (source() != std::optional<std::string>(kSource)) {
    return VISErrors::fail(error, 1006, "Source must be INTEMAILFS for this type");
  }
  return true;
}

std::map<std::string, std::string>
VISDocumentOpenIntegratedEmailTemporaryFilePayload::createAutomationManagerQueryDictionary() const {
  std::map<std::string, std::string> result;
  result["SOURCE"] = kSource;
  result["FILEPATH"] = VISPayloadFields::text(filePath_);
  return result;
}

VISLogEntries VISDocumentOpenIntegratedEmailTemporaryFilePayload::createLogDictionary() const {
  VISLogEntries entries;
  entries.emplace_back("Relative Temporary Path", VISPayloadFields::text(filePath_));
  entries.emplace_back("Access Type", accessTypeText());
  entries.emplace_back("Source", "Integrated Email Temporary File");
  return entries;
}

std::string VISDocumentOpenIntegratedEmailTemporaryFilePayload::description() const {
  return "relativeTemporaryPath:\t" + VISPayloadFields::text(filePath_) + "\n" + "accessType:\t" +
         accessTypeText();
}

bool VISDocumentOpenIntegratedEmailTemporaryFilePayload::identifyingFieldsEqual(
    const VISDocumentOpenBasePayload& other) const {
  const auto& typed = static_cast<const VISDocumentOpenIntegratedEmailTemporaryFilePayload&>(other);
  return VISPayloadFields::equal(filePath_, typed.filePath_);
}

std::size_t VISDocumentOpenIntegratedEmailTemporaryFilePayload::identifyingFieldsHash() const {
  return VISPayloadFields::hash(filePath_);
}
