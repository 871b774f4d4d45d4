#include "jobs/VISDocumentUploadResponse.h"

#include "json/VISClassInfoBuilder.h"
#include "json/VISJsonSerializer.h"

VISDocumentUploadResponse::VISDocumentUploadResponse(
    std::vector<std::shared_ptr<VISUriDocumentUploadResponseInfo>> responses,
    const std::optional<std::string>& generalError)
    : generalError_(generalError.value_or("")), files_(std::move(responses)) {}

const VISClassInfo& VISDocumentUploadResponse::staticClassInfo() {
  using Response = VISDocumentUploadResponse;
  static const VISClassInfo info =
      VISClassInfoBuilder<Response>("VISDocumentUploadResponse")
          .string("generalError", &Response::generalError,
                  [](Response& response, const std::optional<std::string>& value) {
                    response.setGeneralError(value.value_or(""));
                  })
          // A fixed list: written, never read back.
          .member("files", VISMemberKind::List,
                  [](const Response& response) -> VISMemberValue {
                    VISList list;
                    for (const auto& file : response.files()) {
                      if (file) list.emplace_back(VISSerializableRef(file));
                    }
                    return list;
                  },
                  {})
          .build();
  return info;
}

bool VISDocumentUploadResponse::shouldSerialize(const std::string& member) const {
  return member == "generalError" || member == "files";
}

std::optional<std::string> VISDocumentUploadResponse::classType(const std::string& member) const {
  if (member == "files") return "VISUriDocumentUploadResponseInfo";
  return std::nullopt;
}

bool VISDocumentUploadResponse::serializeForServer(std::string* json, VISError* error) const {
  // The serializer keeps a reference only while it writes: it must not own this object.
  VISJsonSerializer writer(std::shared_ptr<const VISSerializable>(std::shared_ptr<void>(), this));
  writer.setTypeNameHandling(false);
  return writer.serializeInto(json, error);
}
