// Reads the #include lines below a source root and reports every include that goes against
// the layers of the agent. A subsystem may include itself and any lower one; subsystems of one
// level do not include each other.
//
//   include-order <source root>          prints each wrong include as "file:line: ..." and
//                                        exits 1 when there is one
//   include-order --list <source root>   prints, per subsystem, the subsystems it includes

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first; names on one level are siblings.
const std::vector<std::vector<std::string>> kLayers = {
    {"foundation"}, {"json"},     {"server"},
    {"jobs"},       {"security"}, {"email", "update"},
    {"webservice"}, {"app"},      {"installer", "app/qt"}};

std::optional<size_t> levelOf(const std::string& subsystem) {
  for (size_t level = 0; level < kLayers.size(); ++level) {
    const auto& names = kLayers[level];
    if (std::find(names.begin(), names.end(), subsystem) != names.end()) return level;
  }
  return std::nullopt;
}

// "app/qt/X.h" belongs to app/qt, "app/X.h" to app; none for a path outside the subsystems.
std::optional<std::string> subsystemOf(const std::string& path) {
  if (path.rfind("app/qt/", 0) == 0) return "app/qt";
  size_t slash = path.find('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string first = path.substr(0, slash);
  if (!levelOf(first)) return std::nullopt;
  return first;
}

bool isSource(const fs::path& file) {
  static const std::set<std::string> endings = {".h", ".hpp", ".cpp", ".cc", ".c"};
  return endings.count(file.extension().string()) > 0;
}

struct Include {
  std::string file;  // relative to the root
  int line;
  std::string from, to, target;
};

std::vector<Include> readIncludes(const fs::path& root) {
  static const std::regex includeLine(R"(^\s*#\s*include\s*["<]([^">]+)[">])");
  std::vector<Include> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file() || !isSource(entry.path())) continue;
    std::string relative = fs::relative(entry.path(), root).generic_string();
    auto from = subsystemOf(relative);
    if (!from) continue;
    std::ifstream in(entry.path());
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
      std::smatch match;
      if (!std::regex_search(text, match, includeLine)) continue;
      auto to = subsystemOf(match[1].str());
      if (to) found.push_back({relative, line, *from, *to, match[1].str()});
    }
  }
  std::sort(found.begin(), found.end(), [](const Include& a, const Include& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  return found;
}

bool allowed(const Include& include) {
  return include.from == include.to || *levelOf(include.to) < *levelOf(include.from);
}

std::string orderText() {
  std::string text;
  for (const auto& names : kLayers) {
    if (!text.empty()) text += " -> ";
    if (names.size() == 1) {
      text += names[0];
      continue;
    }
    text += "(";
    for (size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
    text += ")";
  }
  return text;
}

int check(const fs::path& root) {
  int wrong = 0;
  for (const Include& include : readIncludes(root)) {
    if (allowed(include)) continue;
    ++wrong;
    std::cout << include.file << ":" << include.line << ": " << include.from << " includes \""
              << include.target << "\" of " << include.to
              << (levelOf(include.to) == levelOf(include.from) ? ", a subsystem of its own level"
                                                               : ", a higher subsystem")
              << "\n";
  }
  if (wrong) std::cout << wrong << " include(s) against the order " << orderText() << "\n";
  return wrong ? 1 : 0;
}

int list(const fs::path& root) {
  std::map<std::string, std::map<std::string, int>> uses;
  for (const Include& include : readIncludes(root)) ++uses[include.from][include.to];
  for (const auto& [from, targets] : uses) {
    std::cout << from << ":";
    for (const auto& [to, count] : targets) std::cout << " " << to << "(" << count << ")";
    std::cout << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  bool listing = !arguments.empty() && arguments[0] == "--list";
  if (listing) arguments.erase(arguments.begin());
  if (arguments.size() != 1 || !fs::is_directory(arguments[0])) {
    std::cerr << "usage: include-order [--list] <source root>\n";
    return 2;
  }
  return listing ? list(arguments[0]) : check(arguments[0]);
}
