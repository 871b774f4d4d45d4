#include "foundation/VISLocalTime.h"

#include <cstdlib>
#include <optional>
#include <string>

const struct tm& VISLocalTime::of(time_t seconds) {
  thread_local time_t convertedSecond = -1;
  thread_local std::optional<std::string> convertedZone;
  thread_local struct tm local {};
  const char* zone = std::getenv("TZ");
  bool sameZone = zone ? convertedZone && *convertedZone == zone : !convertedZone;
  if (seconds == convertedSecond && sameZone) return local;
  localtime_r(&seconds, &local);
  convertedSecond = seconds;
  convertedZone = zone ? std::optional<std::string>(zone) : std::nullopt;
  return local;
}
