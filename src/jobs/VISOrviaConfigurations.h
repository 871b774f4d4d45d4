#pragma once

#include <string>
#include <vector>

// The settings of one connection that the document job reads before opening a file.
class VISOrviaConfigurations {
 public:
  virtual ~VISOrviaConfigurations() = default;
  virtual bool executablesOpeningBlocked() const = 0;
  // Every entry with one leading dot; the default list when blocking is on and none came.
  virtual std::vector<std::string> fileExtensionsToBlock() const = 0;
};
