#include "foundation/VISProcessTable.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace {

const std::string kDeletedSuffix = " (deleted)";

std::string readFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return {};
  // A process that ends while its file is read fails the read (ESRCH), which the stream buffer
  // raises: such a process has nothing to tell any more.
  try {
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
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
