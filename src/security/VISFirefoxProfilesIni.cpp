#include "security/VISFirefoxProfilesIni.h"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>

#include "foundation/VISStringHelpers.h"

namespace {

struct Section {
  std::string name;
  std::map<std::string, std::string> values;
};

std::vector<Section> sectionsOf(const std::string& text) {
  std::vector<Section> sections;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = VISStringHelpers::trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      sections.push_back({line.substr(1, line.size() - 2), {}});
      continue;
    }
    std::size_t equals = line.find('=');
    if (sections.empty() || equals == std::string::npos) continue;
    sections.back().values[VISStringHelpers::trim(line.substr(0, equals))] =
        VISStringHelpers::trim(line.substr(equals + 1));
  }
  return sections;
}

std::optional<std::string> valueOf(const Section& section, const std::string& key) {
  auto found = section.values.find(key);
  if (found == section.values.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

}  // namespace

std::vector<VISPath> VISFirefoxProfilesIni::parse(const std::string& text, const VISPath& folder) {
  std::vector<VISPath> profiles;
  auto add = [&](const VISPath& profile) {
    VISPath normal = profile.lexically_normal();
    if (std::find(profiles.begin(), profiles.end(), normal) == profiles.end()) {
      profiles.push_back(normal);
    }
  };
  for (const Section& section : sectionsOf(text)) {
    if (startsWith(section.name, "Profile")) {
      std::optional<std::string> path = valueOf(section, "Path");
      if (!path) continue;
      std::optional<std::string> relative = valueOf(section, "IsRelative");
      const bool absolute = (*path)[0] == '/';
      if (relative == "1" || (!relative && !absolute)) {
        add(folder / *path);
      } else if (absolute) {
        add(VISPath(*path));
      }
    } else if (startsWith(section.name, "Install")) {
      // An install's default profile is written relative to the folder unless it is absolute.
      if (std::optional<std::string> path = valueOf(section, "Default")) {
        add((*path)[0] == '/' ? VISPath(*path) : folder / *path);
      }
    }
  }
  return profiles;
}
