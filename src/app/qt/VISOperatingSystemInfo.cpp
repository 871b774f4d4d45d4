/*
 * Composes the platform text from uname and the os-release file, leaving out whichever part cannot
 * be read, so the result is at least "Linux".
 */
#include "app/qt/VISOperatingSystemInfo.h"

#include <sys/utsname.h>

#include <fstream>
#include <map>
#include <sstream>

namespace {
// A file that cannot be opened gives an empty string, which distributionName turns into an empty
// name.
std::string readFile(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string unquote(std::string value) {
  // Strips one matching pair: "Debian" in double quotes loses them, while a lone quote or a mixed
  // pair stays.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}
}  // namespace

std::string VISOperatingSystemInfo::distributionName(const std::string& osRelease) {
  std::map<std::string, std::string> fields;
  std::istringstream lines(osRelease);
  std::string line;
  while (std::getline(lines, line)) {
    auto equals = line.find('=');
    if (equals == std::string::npos || line.starts_with("#")) continue;
    // Splits at the first equals sign, so a value may contain more of them; a repeated key keeps
    // its last value.
    fields[line.substr(0, equals)] = unquote(line.substr(equals + 1));
  }
  if (!fields["PRETTY_NAME"].empty()) return fields["PRETTY_NAME"];
  std::string name = fields["NAME"];
  if (!fields["VERSION"].empty()) name += (name.empty() ? "" : " ") + fields["VERSION"];
  return name;
}

std::string VISOperatingSystemInfo::versionText() {
  std::string text = "Linux";
  struct utsname system {};
  if (uname(&system) == 0) {
    text += std::string(" ") + system.release + " " + system.machine;
  }
  std::string distribution = distributionName(readFile("/etc/os-release"));
  if (distribution.empty()) distribution = distributionName(readFile("/usr/lib/os-release"));
  if (!distribution.empty()) text += " (" + distribution + ")";
  return text;
}
