#include "server/VISGlobalConfiguration.h"

#include <algorithm>

#include "json/VISClassInfoBuilder.h"

namespace {

const std::vector<std::string> kSerializableProperties = {
    "localisationDebug", "maxLogFileSizeKB", "preventCleanupOfNonPersistentJobFolders"};

}  // namespace

const VISClassInfo& VISGlobalConfiguration::staticClassInfo() {
  using Self = VISGlobalConfiguration;
  static const VISClassInfo info =
      VISClassInfoBuilder<Self>("VISGlobalConfiguration")
          .boolean("localisationDebug", &Self::localisationDebug_)
          .member(
              "maxLogFileSizeKB", VISMemberKind::Number,
              [](const Self& self) -> VISMemberValue {
                if (!self.maxLogFileSizeKB_) return std::monostate{};
                return VISNumber(static_cast<int64_t>(*self.maxLogFileSizeKB_));
              },
              [](Self& self, const VISMemberValue& value) {
                const VISNumber* number = std::get_if<VISNumber>(&value);
                self.maxLogFileSizeKB_ =
                    number ? std::optional<long>(number->int64Value()) : std::nullopt;
              })
          .boolean("preventCleanupOfNonPersistentJobFolders",
                   &Self::preventCleanupOfNonPersistentJobFolders_)
          .build();
  return info;
}

bool VISGlobalConfiguration::shouldSerialize(const std::string& member) const {
  return std::find(kSerializableProperties.begin(), kSerializableProperties.end(), member) !=
         kSerializableProperties.end();
}

void VISGlobalConfiguration::resetDefaults() {
  localisationDebug_ = false;
  maxLogFileSizeKB_ = 0;
  preventCleanupOfNonPersistentJobFolders_ = false;
}

const std::vector<std::string>& VISGlobalConfiguration::serializableProperties() const {
  return kSerializableProperties;
}
