#include "server/VISAutomationManagerHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/VISAutomationManagerNumberCodec.h"
#include "foundation/VISErrors.h"
#include "foundation/VISLocalTime.h"
#include "foundation/VISPointerHelpers.h"

bool VISAutomationManagerHelpers::encode(const std::optional<std::string>& value, std::string* into,
                                         VISError* error) {
  if (!value || value->empty())
    return VISErrors::fail(error, VISErrorMissingValue, "value must be set");
  return VISAutomationManagerNumberCodec::encode(*value, into, error);
}

bool VISAutomationManagerHelpers::decode(const std::optional<std::string>& value, long* into,
                                         VISError* error) {
  VISPointerHelpers::set(into, 0L);
  if (!value || value->empty())
    return VISErrors::fail(error, VISErrorMissingValue, "value must be set");
  VISNumber number;
  if (!VISAutomationManagerNumberCodec::decode(*value, &number, error)) return false;
  if (!number.isInteger()) {
    return VISErrors::fail(error, VISErrorInvalidValue,
                           "Not a valid Automation Manager number: " + *value);
  }
  VISPointerHelpers::set(into, static_cast<long>(number.int64Value()));
  return true;
}

std::string VISAutomationManagerHelpers::timeZoneOffsetForSeconds(long offsetSeconds) {
  long absolute = offsetSeconds < 0 ? -offsetSeconds : offsetSeconds;
  char text[32];
  std::snprintf(text, sizeof text, "GMT%c%02ld:%02ld", offsetSeconds < 0 ? '-' : '+',
                absolute / 3600, (absolute % 3600) / 60);
  return text;
}

std::string VISAutomationManagerHelpers::systemTimeZoneOffset() {
  return timeZoneOffsetForSeconds(VISLocalTime::of(std::time(nullptr)).tm_gmtoff);
}

std::string VISAutomationManagerHelpers::timeZoneOffsetFor(
    const std::optional<std::string>& timeZone) {
  if (!timeZone || timeZone->empty()) return timeZoneOffsetForSeconds(0);
  // The C library answers for the zone in TZ only; keep the process's own setting intact.
  static std::mutex* zoneLock = new std::mutex;
  std::lock_guard lock(*zoneLock);
  const char* previous = std::getenv("TZ");
  std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  setenv("TZ", timeZone->c_str(), 1);
  tzset();
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  long offset = local.tm_gmtoff;
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
  return timeZoneOffsetForSeconds(offset);
}
