#include "security/VISNSSTools.h"

#include <unistd.h>

namespace {
std::string bundledOr(const VISPath& bundlePath, const std::string& name) {
  VISPath candidate = bundlePath / "Contents" / "Resources" / name;
  if (!bundlePath.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  return name;
}
}  // namespace

VISNSSTools VISNSSTools::locate(const VISPath& bundlePath) {
  VISNSSTools tools;
  tools.certutil = bundledOr(bundlePath, "certutil");
  tools.pk12util = bundledOr(bundlePath, "pk12util");
  return tools;
}
