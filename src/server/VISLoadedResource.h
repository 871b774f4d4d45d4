#pragma once

#include <memory>
#include <string>

#include "foundation/VISTypes.h"
#include "server/VISUploadFile.h"

// A file to store in the library (CV imports) with the name to show and to store it under:
// its bytes in memory, or an open file whose bytes go to the server straight from disk.
class VISLoadedResource {
 public:
  VISLoadedResource(std::string displayName, VISData data)
      : displayName_(std::move(displayName)), data_(std::move(data)) {}
  VISLoadedResource(std::string displayName, std::shared_ptr<VISUploadFile> file)
      : displayName_(std::move(displayName)), file_(std::move(file)) {}
  const std::string& displayName() const { return displayName_; }
  // The bytes of a resource held in memory; empty for one held as a file.
  const VISData& data() const { return data_; }
  const std::shared_ptr<VISUploadFile>& file() const { return file_; }
  std::size_t size() const { return file_ ? file_->size() : data_.size(); }

 private:
  std::string displayName_;
  VISData data_;
  std::shared_ptr<VISUploadFile> file_;
};
