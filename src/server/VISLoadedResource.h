#pragma once

#include <string>

#include "foundation/VISTypes.h"

// A file held in memory with the name to show and to store it under (CV imports).
class VISLoadedResource {
 public:
  VISLoadedResource(std::string displayName, VISData data)
      : displayName_(std::move(displayName)), data_(std::move(data)) {}
  const std::string& displayName() const { return displayName_; }
  const VISData& data() const { return data_; }

 private:
  std::string displayName_;
  VISData data_;
};
