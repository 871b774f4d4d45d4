#include "jobs/VISUriDocumentUploadResponseInfo.h"

#include "jobs/VISMemberHelpers.h"

std::shared_ptr<VISUriDocumentUploadResponseInfo> VISUriDocumentUploadResponseInfo::create(
    const std::optional<std::string>& originalUrl, const std::optional<VISNumber>& documentId,
    const std::optional<std::string>& errorMessage) {
  if (!originalUrl || originalUrl->empty()) return nullptr;
  if (documentId && documentId->int64Value() < 0) return nullptr;
  auto info = std::make_shared<VISUriDocumentUploadResponseInfo>();
  info->url_ = originalUrl;
  info->documentId_ = documentId;
  info->error_ = errorMessage;
  return info;
}

const VISClassInfo& VISUriDocumentUploadResponseInfo::staticClassInfo() {
  using Info = VISUriDocumentUploadResponseInfo;
  static const VISClassInfo info = [] {
    VISClassInfo result;
    result.name = "VISUriDocumentUploadResponseInfo";
    result.members = {
        VISMemberHelpers::string("url", &Info::url, &Info::setUrl),
        VISMemberHelpers::number("documentId", &Info::documentId, &Info::setDocumentId),
        VISMemberHelpers::string("error", &Info::error, &Info::setError),
    };
    result.factory = [] { return std::make_shared<Info>(); };
    return result;
  }();
  return info;
}

bool VISUriDocumentUploadResponseInfo::shouldSerialize(const std::string& member) const {
  return member == "url" || member == "documentId" || member == "error";
}
