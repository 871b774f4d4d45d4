#include "jobs/VISUriDocumentUploadResponseInfo.h"

#include "json/VISClassInfoBuilder.h"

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
  static const VISClassInfo info =
      VISClassInfoBuilder<VISUriDocumentUploadResponseInfo>("VISUriDocumentUploadResponseInfo")
          .string("url", &VISUriDocumentUploadResponseInfo::url,
                  &VISUriDocumentUploadResponseInfo::setUrl)
          .number("documentId", &VISUriDocumentUploadResponseInfo::documentId,
                  &VISUriDocumentUploadResponseInfo::setDocumentId)
          .string("error", &VISUriDocumentUploadResponseInfo::error,
                  &VISUriDocumentUploadResponseInfo::setError)
          .build();
  return info;
}

bool VISUriDocumentUploadResponseInfo::shouldSerialize(const std::string& member) const {
  return member == "url" || member == "documentId" || member == "error";
}
