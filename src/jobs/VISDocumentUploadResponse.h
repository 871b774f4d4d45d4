#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "jobs/VISUriDocumentUploadResponseInfo.h"
#include "json/VISSerializable.h"

// The upload-complete message of an import: a general error ("" when none) and the file results.
class VISDocumentUploadResponse : public VISSerializable {
 public:
  VISDocumentUploadResponse() = default;
  VISDocumentUploadResponse(
      std::vector<std::shared_ptr<VISUriDocumentUploadResponseInfo>> responses,
      const std::optional<std::string>& generalError);

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;
  std::optional<std::string> classType(const std::string& member) const override;

  // The body of the upload-complete message: JSON without "$type" members.
  [[nodiscard]] bool serializeForServer(std::string* json, VISError* error = nullptr) const;

  std::string generalError() const { return generalError_; }
  void setGeneralError(const std::string& value) { generalError_ = value; }
  const std::vector<std::shared_ptr<VISUriDocumentUploadResponseInfo>>& files() const {
    return files_;
  }
  void setFiles(std::vector<std::shared_ptr<VISUriDocumentUploadResponseInfo>> value) {
    files_ = std::move(value);
  }

 private:
  std::string generalError_;
  std::vector<std::shared_ptr<VISUriDocumentUploadResponseInfo>> files_;
};
