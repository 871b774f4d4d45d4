#include "server/VISDownloadLimits.h"

#include <cstdlib>

namespace {

template <typename Number>
void override(const char* name, Number* value) {
  const char* text = std::getenv(name);
  if (!text || !*text) return;
  char* end = nullptr;
  long long number = std::strtoll(text, &end, 10);
  if (*end == '\0' && number > 0) *value = static_cast<Number>(number);
}

}  // namespace

VISDownloadLimits VISDownloadLimits::fromEnvironment() {
  VISDownloadLimits limits;
  override(kMaxBytesEnvironmentVariable, &limits.maxBytes);
  override(kTotalSecondsEnvironmentVariable, &limits.totalSeconds);
  override(kLowSpeedSecondsEnvironmentVariable, &limits.lowSpeedSeconds);
  return limits;
}
