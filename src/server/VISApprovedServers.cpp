/*
 * Decides whether a server origin is approved by comparing it as text with the lines of the user's
 * file and the administrators' files. Lines pass through originOf, which lower-cases them and
 * writes the port out, and a caller must pass an origin of that same form or nothing matches. No
 * contents are kept between calls. A file that cannot be read approves nothing, but does not stop
 * the search in the others.
 */
#include "server/VISApprovedServers.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISStringHelpers.h"
#include "server/VISURLComponents.h"

namespace {

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n\f\v";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::optional<VISPath> absoluteFolder(const char* variable) {
  const char* value = std::getenv(variable);
  // A relative folder counts as unset, so the caller falls back to its default.
  if (!value || !*value || value[0] != '/') return std::nullopt;
  return VISPath(value);
}

std::vector<VISPath> configFolders() {
  std::vector<VISPath> folders;
  const char* value = std::getenv("XDG_CONFIG_DIRS");
  std::string list = value && *value ? value : "/etc/xdg";
  std::size_t start = 0;
  // At the last entry start ends up one past the size, which stops the loop. Empty and relative
  // entries are dropped: "/a::b:/c" gives /a and /c.
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string folder = list.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') folders.emplace_back(folder);
    start = end + 1;
  }
  // A list without a usable entry is treated like an unset one.
  if (folders.empty()) folders.emplace_back("/etc/xdg");
  return folders;
}

long defaultPort(const std::string& scheme) {
  return scheme == "https" ? 443 : 80;
}

// A line names an origin only when it is one: "scheme://host[:port]" with at most a final "/".
// Paths, queries, fragments and user names are refused rather than cut off.
std::optional<std::string> originOfLine(const std::string& line) {
  std::optional<std::string> origin = VISApprovedServers::originOf(line);
  if (!origin) return std::nullopt;
  std::string written = VISStringHelpers::toLower(line);
  if (written.size() > 1 && written.back() == '/') written.pop_back();
  if (written == *origin) return origin;
  std::optional<VISURLComponents> parts = VISURLComponents::parse(line);
  // originOf writes the port last, so the last colon is the place to cut even when an IPv6 host
  // contains colons.
  std::string withoutPort = origin->substr(0, origin->rfind(':'));
  if (parts && !parts->port() && written == withoutPort) return origin;
  return std::nullopt;
}

}  // namespace

VISApprovedServers VISApprovedServers::fromEnvironment(std::shared_ptr<VISFileIOWrappers> fileIO,
                                                       std::shared_ptr<VISLogging> log) {
  VISPath userFolder;
  if (auto configHome = absoluteFolder("XDG_CONFIG_HOME")) {
    userFolder = *configHome;
  } else {
    const char* home = std::getenv("HOME");
    userFolder = VISPath(home && *home ? home : "/") / ".config";
  }
  std::vector<VISPath> administratorFiles;
  for (const VISPath& folder : configFolders())
    administratorFiles.push_back(folder / kRelativePath);
  return VISApprovedServers(std::move(fileIO), userFolder / kRelativePath,
                            std::move(administratorFiles), std::move(log));
}

VISApprovedServers::VISApprovedServers(std::shared_ptr<VISFileIOWrappers> fileIO, VISPath userFile,
                                       std::vector<VISPath> administratorFiles,
                                       std::shared_ptr<VISLogging> log)
    : fileIO_(std::move(fileIO)),
      log_(std::move(log)),
      userFile_(std::move(userFile)),
      administratorFiles_(std::move(administratorFiles)) {}

std::optional<std::string> VISApprovedServers::originOf(const std::string& url) {
  std::optional<VISURLComponents> parts = VISURLComponents::parse(url);
  if (!parts) return std::nullopt;
  std::string scheme = VISStringHelpers::toLower(parts->scheme());
  if (scheme != "http" && scheme != "https") return std::nullopt;
  long port = parts->port().value_or(defaultPort(scheme));
  return scheme + "://" + VISStringHelpers::toLower(parts->hostForURL()) + ":" +
         std::to_string(port);
}

VISApprovedServers::Parsed VISApprovedServers::parse(const std::string& text) {
  Parsed parsed;
  std::size_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = trimmed(text.substr(start, end - start));
    start = end + 1;
    ++number;
    if (line.empty() || line[0] == '#') continue;
    if (std::optional<std::string> origin = originOfLine(line)) {
      parsed.origins.push_back(*origin);
    } else {
      parsed.ignoredLines.push_back(number);
    }
  }
  return parsed;
}

std::optional<VISData> VISApprovedServers::readFile(const VISPath& file, VISError* error) const {
  VISData text;
  VISError failure;
  if (fileIO_->readLimitedFile(file, kFileLimit, &text, &failure)) return text;
  // A file that does not exist is an ordinary case and stays out of the log; ENOTDIR says that a
  // part of its path is no folder.
  const bool missing = failure.domain == VISError::kPosixDomain &&
                       (failure.code == ENOENT || failure.code == ENOTDIR);
  if (!missing && log_) {
    log_->writeLogEntry(
        "The approved servers file " + file.string() + " is ignored: " + failure.description, 1);
  }
  if (error) *error = failure;
  return std::nullopt;
}

bool VISApprovedServers::isApproved(const std::string& origin) const {
  if (!fileIO_) return false;
  std::vector<VISPath> files{userFile_};
  files.insert(files.end(), administratorFiles_.begin(), administratorFiles_.end());
  for (const VISPath& file : files) {
    std::optional<VISData> text = readFile(file);
    if (!text) continue;
    for (const std::string& listed : parse(*text).origins) {
      if (listed == origin) return true;
    }
  }
  return false;
}

// The origin is written as given and is not compared with the lines already there, so pass what
// originOf returned.
bool VISApprovedServers::addToUserFile(const std::string& origin, VISError* error) const {
  if (!fileIO_) return false;
  VISError failure;
  std::optional<VISData> text = readFile(userFile_, &failure);
  // Just a file that does not exist may be started by the append. ENOTDIR is quiet when reading,
  // but here the file could not be made below such a path, so it is a failure.
  if (!text && !(failure.domain == VISError::kPosixDomain && failure.code == ENOENT)) {
    if (error) *error = failure;
    return false;
  }
  std::string line = origin + "\n";
  // A last line without its line break would run into the new one.
  if (text && !text->empty() && text->back() != '\n') line = "\n" + line;
  return fileIO_->append(line, userFile_, error);
}
