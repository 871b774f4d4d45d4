/*
 * Binds the three values of an installer entry to member names for serialising and turns its
 * system code into readable text.
 */
#include "server/VISOrviaCompatibleVersion.h"

#include <strings.h>

#include "json/VISClassInfoBuilder.h"

VISOrviaCompatibleVersion::VISOrviaCompatibleVersion(std::string installerVersion,
                                                     long majorVersion, std::string operationSystem)
    : installerVersion_(std::move(installerVersion)),
      majorVersion_(VISNumber(static_cast<int64_t>(majorVersion))),
      operationSystem_(std::move(operationSystem)) {}

const VISClassInfo& VISOrviaCompatibleVersion::staticClassInfo() {
  // The table is built on the first call and shared by all instances; the name given to the
  // builder is also what VISOrviaConfiguration::classType reports for its installers.
  static const VISClassInfo info =
      VISClassInfoBuilder<VISOrviaCompatibleVersion>("VISOrviaCompatibleVersion")
          .string("installerVersion", &VISOrviaCompatibleVersion::installerVersion_)
          .number("majorVersion", &VISOrviaCompatibleVersion::majorVersion_)
          .string("operationSystem", &VISOrviaCompatibleVersion::operationSystem_)
          .build();
  return info;
}

bool VISOrviaCompatibleVersion::shouldSerialize(const std::string& member) const {
  // The comparison is exact, so a new member needs its name both here and in staticClassInfo.
  return member == "installerVersion" || member == "majorVersion" || member == "operationSystem";
}

std::string VISOrviaCompatibleVersion::operatingSystemDescription() const {
  // An absent value counts as empty text, which matches neither code and gives " (Unknown OS)";
  // "linux" gives "linux (Unknown OS)".
  std::string system = operationSystem_.value_or("");
  if (strcasecmp(system.c_str(), "WIN") == 0) return "Windows";
  if (strcasecmp(system.c_str(), "MAC") == 0) return "Mac";
  return system + " (Unknown OS)";
}
