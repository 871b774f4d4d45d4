#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "json/VISSerializable.h"
#include "server/VISOrviaCompatibleVersion.h"
#include "server/VISOrviaConfigurations.h"

// The settings of one connection, filled in place from the member "odaSettings" of AM_ASGT.
// Jobs read it from their own threads while a login of the same connection may refill it.
class VISOrviaConfiguration : public VISOrviaConfigurations, public VISSerializable {
 public:
  static constexpr long kDefaultNonGracefulTimeoutMinutes = 10;

  VISOrviaConfiguration();

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;
  std::optional<std::string> classType(const std::string& member) const override;
  void onDeserialized() override;

  bool executablesOpeningBlocked() const override;
  void setExecutablesOpeningBlocked(bool value);
  std::vector<std::string> fileExtensionsToBlock() const override;
  void setFileExtensionsToBlock(std::optional<std::vector<std::string>> value);
  std::vector<std::shared_ptr<VISOrviaCompatibleVersion>> installers() const override;
  void setInstallers(std::optional<std::vector<std::shared_ptr<VISOrviaCompatibleVersion>>> value);
  std::shared_ptr<VISOrviaCompatibleVersion> installerForMac() const override;
  long nonGracefulTimeoutMinutes() const override;
  void setNonGracefulTimeoutMinutes(std::optional<long> value);
  bool softwareUpdatePrompt() const override;
  void setSoftwareUpdatePrompt(bool value);

  void resetDefaults();
  // Trims, dots and sorts the blocked list; the default list when blocking is on and it is
  // empty.
  void refreshExecutableBlockingSettings();

  static const std::vector<std::string>& defaultBlockedExtensions();
  const std::vector<std::string>& serializableProperties() const;

 private:
  mutable std::mutex mutex_;
  bool executablesOpeningBlocked_ = false;
  std::optional<std::vector<std::shared_ptr<VISOrviaCompatibleVersion>>> installers_;
  std::optional<long> nonGracefulTimeoutMinutes_;
  bool softwareUpdatePrompt_ = false;
  std::optional<std::vector<std::string>> fileExtensionsToBlock_;
};
