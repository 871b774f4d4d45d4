#include "jobs/VISDocumentUploadResponse.h"

VISDocumentUploadResponse::VISDocumentUploadResponse(
    std::vector<std::shared_ptr<VISUriDocumentUploadResponseInfo>> responses,
    const std::optional<std::string>& generalError)
    : generalError_(generalError.value_or("")), files_(std::move(responses)) {}

const VISClassInfo& VISDocumentUploadResponse::staticClassInfo() {
  static const VISClassInfo info = [] {
    VISClassInfo result;
    result.name = "VISDocumentUploadResponse";
    result.members = {
        {"generalError", VISMemberKind::String,
         [](const VISSerializable& object) -> VISMemberValue {
           return static_cast<const VISDocumentUploadResponse&>(object).generalError();
         },
         [](VISSerializable& object, const VISMemberValue& value) {
           auto& response = static_cast<VISDocumentUploadResponse&>(object);
           if (auto text = std::get_if<std::string>(&value)) response.setGeneralError(*text);
           if (std::holds_alternative<std::monostate>(value)) response.setGeneralError("");
         }},
        // A fixed list: written, never read back.
        {"files", VISMemberKind::List,
         [](const VISSerializable& object) -> VISMemberValue {
           VISList list;
           for (const auto& file : static_cast<const VISDocumentUploadResponse&>(object).files()) {
             if (file) list.emplace_back(VISSerializableRef(file));
           }
           return list;
         },
         {}},
    };
    result.factory = [] { return std::make_shared<VISDocumentUploadResponse>(); };
    return result;
  }();
  return info;
}

bool VISDocumentUploadResponse::shouldSerialize(const std::string& member) const {
  return member == "generalError" || member == "files";
}

std::optional<std::string> VISDocumentUploadResponse::classType(const std::string& member) const {
  if (member == "files") return "VISUriDocumentUploadResponseInfo";
  return std::nullopt;
}
