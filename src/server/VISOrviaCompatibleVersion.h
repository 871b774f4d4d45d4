/*
 * Holds three values that may each be absent, as they are after default construction, and shows
 * them to the serialiser through staticClassInfo. The setters take an optional, so nullopt clears
 * a value again, and they check nothing. There is no lock here: an instance that several threads
 * reach through a VISOrviaConfiguration must not be changed any more.
 */
#pragma once

#include <optional>
#include <string>

#include "foundation/VISNumber.h"
#include "json/VISSerializable.h"

// One installer the server offers: full version, required agent major version, "WIN"/"MAC".
class VISOrviaCompatibleVersion : public VISSerializable {
 public:
  VISOrviaCompatibleVersion() = default;
  VISOrviaCompatibleVersion(std::string installerVersion, long majorVersion,
                            std::string operationSystem);

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;

  const std::optional<std::string>& installerVersion() const { return installerVersion_; }
  void setInstallerVersion(const std::optional<std::string>& value) { installerVersion_ = value; }
  const std::optional<VISNumber>& majorVersion() const { return majorVersion_; }
  void setMajorVersion(const std::optional<VISNumber>& value) { majorVersion_ = value; }
  const std::optional<std::string>& operationSystem() const { return operationSystem_; }
  void setOperationSystem(const std::optional<std::string>& value) { operationSystem_ = value; }

  // "Windows" for WIN, "Mac" for MAC (any case), else "<text> (Unknown OS)".
  std::string operatingSystemDescription() const;

 private:
  std::optional<std::string> installerVersion_;
  std::optional<VISNumber> majorVersion_;
  // Kept in the spelling it was set with; operatingSystemDescription and installerForMac ignore
  // case when they compare it.
  std::optional<std::string> operationSystem_;
};
