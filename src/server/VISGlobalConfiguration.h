#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/VISSerializable.h"

// The agent-wide settings, filled from the same "odaSettings" object as every connection's.
class VISGlobalConfiguration : public VISSerializable {
 public:
  static constexpr long kMaxLogFileSizeKBDefault = 300;

  VISGlobalConfiguration() = default;

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;

  bool localisationDebug() const { return localisationDebug_; }
  void setLocalisationDebug(bool value) { localisationDebug_ = value; }
  // None: the server named no size (the default of 300 applies); 0 or less: unlimited.
  std::optional<long> maxLogFileSizeKB() const { return maxLogFileSizeKB_; }
  void setMaxLogFileSizeKB(std::optional<long> value) { maxLogFileSizeKB_ = value; }
  bool preventCleanupOfNonPersistentJobFolders() const {
    return preventCleanupOfNonPersistentJobFolders_;
  }
  void setPreventCleanupOfNonPersistentJobFolders(bool value) {
    preventCleanupOfNonPersistentJobFolders_ = value;
  }

  void resetDefaults();
  const std::vector<std::string>& serializableProperties() const;

 private:
  bool localisationDebug_ = false;
  std::optional<long> maxLogFileSizeKB_ = 0;
  bool preventCleanupOfNonPersistentJobFolders_ = false;
};
