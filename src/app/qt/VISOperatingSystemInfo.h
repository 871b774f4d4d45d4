#pragma once

#include <string>

// The platform's name and version for the start banner, e.g.
// "Linux 6.1.0-18-amd64 x86_64 (Debian GNU/Linux 12 (bookworm))".
class VISOperatingSystemInfo {
 public:
  static std::string versionText();
  // PRETTY_NAME (else NAME and VERSION) of an os-release text; empty when it names none.
  static std::string distributionName(const std::string& osRelease);
};
