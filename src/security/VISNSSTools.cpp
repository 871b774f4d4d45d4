#include "security/VISNSSTools.h"

#include <unistd.h>

#include <cstdlib>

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

bool VISNSSTools::isAvailable(const std::string& tool) {
  if (tool.empty()) return false;
  if (tool.find('/') != std::string::npos) return ::access(tool.c_str(), X_OK) == 0;
  const char* value = std::getenv("PATH");
  const std::string path = value ? value : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    // An empty entry is the current folder, as for the shell.
    std::string folder = end > start ? path.substr(start, end - start) : ".";
    if (::access((folder + "/" + tool).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::string VISNSSTools::missingText(const std::string& tool) {
  const std::size_t slash = tool.rfind('/');
  const std::string name = slash == std::string::npos ? tool : tool.substr(slash + 1);
  const std::string where = slash == std::string::npos ? "on the PATH" : "at " + tool;
  return name + " was not found " + where + ": install the package " + kPackage +
         ", which provides it";
}
