#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/VISNumber.h"
#include "json/VISSerializable.h"

// The result for one file of a save-files-to-document-library import.
class VISUriDocumentUploadResponseInfo : public VISSerializable {
 public:
  VISUriDocumentUploadResponseInfo() = default;
  // None when the address is missing or empty or the document id is below 0. An absent id is
  // accepted and written as null.
  static std::shared_ptr<VISUriDocumentUploadResponseInfo> create(
      const std::optional<std::string>& originalUrl, const std::optional<VISNumber>& documentId,
      const std::optional<std::string>& errorMessage);

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;

  std::optional<std::string> url() const { return url_; }
  void setUrl(const std::optional<std::string>& value) { url_ = value; }
  std::optional<VISNumber> documentId() const { return documentId_; }
  void setDocumentId(const std::optional<VISNumber>& value) { documentId_ = value; }
  std::optional<std::string> error() const { return error_; }
  void setError(const std::optional<std::string>& value) { error_ = value; }

 private:
  std::optional<std::string> url_;
  std::optional<VISNumber> documentId_;
  std::optional<std::string> error_;
};
