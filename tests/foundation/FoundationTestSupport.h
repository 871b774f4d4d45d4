/*
 * Gives the foundation tests a throwaway home directory and small text helpers. Building the home
 * points HOME and XDG_DATA_HOME into a temporary folder, so paths looked up from them afterwards
 * land there.
 */
#pragma once

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/VISScopedEnvironment.h"
#include "support/VISTemporaryFolder.h"
#include "support/VISTestFiles.h"

using TemporaryFolder = vistest::VISTemporaryFolder;
using ScopedEnvironment = vistest::VISScopedEnvironment;

// A home and data folder of the test's own, so nothing touches the real user's folders.
class TemporaryHome {
 public:
  TemporaryHome()
      : home_("HOME", folder_.path().string()),
        data_("XDG_DATA_HOME", (folder_.path() / "data").string()) {}
  std::filesystem::path path() const { return folder_.path(); }
  std::filesystem::path supportPath() const {
    return folder_.path() / "data" / "Varn International Software" / "Orvia Desktop Agent";
  }

 private:
  // Must stay the first member: members are built in declaration order, and both variables below
  // take their values from this folder's path.
  TemporaryFolder folder_;
  ScopedEnvironment home_;
  ScopedEnvironment data_;
};

using vistest::readFile;
using vistest::writeFile;

// "a\nb\n" gives {"a", "b"}: a final line feed adds no empty line, but a blank line in between is
// kept.
inline std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
