#pragma once

#include <memory>
#include <string>
#include <vector>

class VISOrviaCompatibleVersion;

// The settings of one connection, read from the server at every login (AM_ASGT).
class VISOrviaConfigurations {
 public:
  virtual ~VISOrviaConfigurations() = default;
  virtual bool executablesOpeningBlocked() const = 0;
  // Every entry with one leading dot, sorted; the default list when blocking is on and none
  // came; empty when blocking is off and none came.
  virtual std::vector<std::string> fileExtensionsToBlock() const = 0;
  virtual std::vector<std::shared_ptr<VISOrviaCompatibleVersion>> installers() const = 0;
  // The first installer whose operationSystem is "MAC" (any case), or null.
  virtual std::shared_ptr<VISOrviaCompatibleVersion> installerForMac() const = 0;
  virtual long nonGracefulTimeoutMinutes() const = 0;
  virtual bool softwareUpdatePrompt() const = 0;
};
