#include "foundation/VISProcessTable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace {

const std::string kDeletedSuffix = " (deleted)";

// /proc files of a process are small; an environment or command line is cut at 1 MiB.
constexpr std::streamsize kLongestProcessFile = 1 << 20;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return {};
  // A process that ends while its file is read fails the read (ESRCH), which the stream buffer
  // raises: such a process has nothing to tell any more.
  try {
    std::string content(static_cast<size_t>(kLongestProcessFile), '\0');
    stream.read(content.data(), kLongestProcessFile);
    content.resize(static_cast<size_t>(stream.gcount()));
    return content;
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

bool isProcessFolderName(const std::string& name) {
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (!std::isdigit(c)) return false;
  }
  return true;
}

std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Field 22 of /proc/PID/stat, the start time in clock ticks after boot; 0 when unreadable. The
// command name in field 2 may hold blanks and parentheses: the fields after it follow its last ")".
unsigned long long startTime(const std::string& pid) {
  const std::string stat = readFile("/proc/" + pid + "/stat");
  const size_t end = stat.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(stat.substr(end + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return 0;
}

}  // namespace

std::string VISProcessTable::executableName(long processIdentifier) {
  if (processIdentifier <= 0) return {};
  const std::filesystem::path folder = "/proc/" + std::to_string(processIdentifier);
  std::error_code error;
  std::string target = std::filesystem::read_symlink(folder / "exe", error).string();
  if (!error && !target.empty()) {
    // A program replaced on disk while running (an update) still names its old file.
    if (target.size() > kDeletedSuffix.size() &&
        target.compare(target.size() - kDeletedSuffix.size(), kDeletedSuffix.size(),
                       kDeletedSuffix) == 0) {
      target.resize(target.size() - kDeletedSuffix.size());
    }
    return std::filesystem::path(target).filename().string();
  }
  // Other users' processes hide their exe link. Their command line gives the whole program
  // name; the command name (comm) is cut at 15 characters and is only the last resort.
  std::vector<std::string> arguments = commandLine(std::to_string(processIdentifier));
  if (!arguments.empty() && !arguments.front().empty()) {
    return std::filesystem::path(arguments.front()).filename().string();
  }
  std::string name = readFile(folder / "comm");
  while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
  return name;
}

std::vector<VISRunningApplication> VISProcessTable::runningApplications() {
  std::vector<VISRunningApplication> applications;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
       it.increment(error)) {
    const std::string folderName = it->path().filename().string();
    if (!isProcessFolderName(folderName)) continue;
    const long pid = std::stol(folderName);
    std::string name = executableName(pid);
    // A process that ended while the list was read has no name any more.
    if (name.empty()) continue;
    applications.push_back(VISRunningApplication{pid, std::move(name)});
  }
  return applications;
}

std::vector<std::string> VISProcessTable::commandLine(const std::string& process) {
  const std::string content = readFile("/proc/" + process + "/cmdline");
  std::vector<std::string> arguments;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\0', start);
    if (end == std::string::npos) end = content.size();
    arguments.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

std::vector<std::string> VISProcessTable::withoutProcessSerialNumbers(
    const std::vector<std::string>& arguments) {
  std::vector<std::string> result;
  for (const auto& argument : arguments) {
    if (argument.rfind("-psn_", 0) != 0) result.push_back(argument);
  }
  return result;
}

long VISProcessTable::newestProcessNamed(
    const std::vector<std::string>& names, long except,
    const std::vector<std::pair<std::string, std::string>>& environment) {
  std::vector<std::string> wanted;
  for (const std::string& name : names) {
    if (!name.empty()) wanted.push_back(lowered(name));
  }
  if (wanted.empty()) return 0;
  // The newest of all, and the newest whose environment matches.
  long newest[2] = {0, 0};
  unsigned long long newestStart[2] = {0, 0};
  std::error_code error;
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
       it.increment(error)) {
    const std::string folderName = it->path().filename().string();
    if (!isProcessFolderName(folderName)) continue;
    struct stat info {};
    if (stat(it->path().c_str(), &info) != 0 || info.st_uid != getuid()) continue;
    const long pid = std::stol(folderName);
    if (pid == except) continue;
    const std::string name = lowered(executableName(pid));
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
    const unsigned long long started = startTime(folderName);
    const bool matches = std::all_of(environment.begin(), environment.end(), [&](const auto& v) {
      return environmentValue(pid, v.first) == v.second;
    });
    for (int kind = 0; kind < (matches ? 2 : 1); ++kind) {
      if (!newest[kind] || started >= newestStart[kind]) {
        newest[kind] = pid;
        newestStart[kind] = started;
      }
    }
  }
  return newest[1] ? newest[1] : newest[0];
}

std::optional<std::string> VISProcessTable::environmentValue(long processIdentifier,
                                                             const std::string& name) {
  if (processIdentifier <= 0 || name.empty()) return std::nullopt;
  const std::string content = readFile("/proc/" + std::to_string(processIdentifier) + "/environ");
  const std::string prefix = name + "=";
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\0', start);
    if (end == std::string::npos) end = content.size();
    if (content.compare(start, prefix.size(), prefix) == 0) {
      return content.substr(start + prefix.size(), end - start - prefix.size());
    }
    start = end + 1;
  }
  return std::nullopt;
}
