#include "foundation/linux/VISOpenFileWindowSource.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <system_error>

#include "foundation/VISProcessTable.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTag = "(ODA-";
constexpr size_t kTagLength = 10;  // "(ODA-0001)"
// A document nobody has held for this many readings is looked for only at every kSlowEvery-th
// reading: an editor that keeps nothing open would otherwise cost a pass over /proc a second.
constexpr unsigned long kFastReadings = 10;
constexpr unsigned long kSlowEvery = 5;
// Jobs/<job>/<document>/<file>: the depth below the jobs folder at which the files lie.
constexpr int kDeepestDocument = 2;

bool isProcessFolder(const char* name) {
  if (!*name) return false;
  for (const char* c = name; *c; ++c) {
    if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
  }
  return true;
}

std::string readLink(const std::string& path) {
  char target[4096];
  const ssize_t length = readlink(path.c_str(), target, sizeof(target));
  if (length <= 0 || length == static_cast<ssize_t>(sizeof(target))) return {};
  return std::string(target, static_cast<size_t>(length));
}

bool shownIn(const std::string& title, const std::vector<VISWindowInfo>& windows) {
  return std::any_of(windows.begin(), windows.end(), [&](const VISWindowInfo& window) {
    return window.name && window.name->find(title) != std::string::npos;
  });
}

}  // namespace

VISOpenFileWindowSource::VISOpenFileWindowSource(
    std::function<std::optional<fs::path>()> jobsFolder, std::function<bool()> desktopReachable,
    fs::path procFolder, long ownProcessId)
    : jobsFolder_(std::move(jobsFolder)),
      desktopReachable_(std::move(desktopReachable)),
      procFolder_(std::move(procFolder)),
      ownProcessId_(ownProcessId ? ownProcessId : static_cast<long>(getpid())),
      ownName_(VISProcessTable::executableName(ownProcessId_)),
      inotify_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

VISOpenFileWindowSource::~VISOpenFileWindowSource() {
  if (inotify_ >= 0) close(inotify_);
}

std::optional<std::string> VISOpenFileWindowSource::taggedTitle(const std::string& fileName) {
  // Lock files and editors' own files beside the document begin with "." or "~".
  if (fileName.empty() || fileName[0] == '.' || fileName[0] == '~') return std::nullopt;
  const size_t tag = fileName.rfind(kTag);
  if (tag == std::string::npos || tag + kTagLength > fileName.size()) return std::nullopt;
  for (size_t i = tag + 5; i < tag + 9; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(fileName[i]))) return std::nullopt;
  }
  if (fileName[tag + 9] != ')') return std::nullopt;
  // After the tag comes the extension, if any: one dot and no other.
  const std::string rest = fileName.substr(tag + kTagLength);
  if (!rest.empty() && (rest[0] != '.' || rest.find('.', 1) != std::string::npos)) {
    return std::nullopt;
  }
  return fileName.substr(0, tag + kTagLength);
}

std::vector<VISOpenFileWindowSource::Document> VISOpenFileWindowSource::documents() {
  std::vector<Document> documents;
  std::set<std::string> seen;
  const std::optional<fs::path> jobs = jobsFolder_ ? jobsFolder_() : std::nullopt;
  if (!jobs) {
    realPaths_.clear();
    return documents;
  }
  std::error_code error;
  // A job keeps its document in a folder of its own below its job folder.
  for (fs::recursive_directory_iterator it(*jobs, error), end; !error && it != end;
       it.increment(error)) {
    if (it.depth() >= kDeepestDocument) it.disable_recursion_pending();
    const std::string name = it->path().filename().string();
    std::optional<std::string> title = taggedTitle(name);
    std::error_code kind;
    if (!title || !it->is_regular_file(kind)) continue;
    // The kernel names an open file by its real path; a file's is resolved once.
    auto known = realPaths_.find(it->path().string());
    if (known == realPaths_.end()) {
      std::error_code resolved;
      fs::path path = fs::canonical(it->path(), resolved);
      if (resolved) continue;
      known = realPaths_.emplace(it->path().string(), std::move(path)).first;
    }
    seen.insert(known->first);
    documents.push_back(Document{known->second, name, std::move(*title)});
  }
  std::erase_if(realPaths_, [&](const auto& entry) { return !seen.count(entry.first); });
  return documents;
}

bool VISOpenFileWindowSource::lockFileBeside(const Document& document) const {
  const fs::path folder = document.path.parent_path();
  for (const std::string& lock : {".~lock." + document.fileName + "#", "~$" + document.fileName,
                                  "." + document.fileName + ".swp"}) {
    std::error_code error;
    if (fs::exists(folder / lock, error)) return true;
  }
  return false;
}

bool VISOpenFileWindowSource::stillHolds(const State& state, const Document& document) const {
  if (state.holder <= 0 || state.descriptor < 0) return false;
  return readLink(
             (procFolder_ / std::to_string(state.holder) / "fd" / std::to_string(state.descriptor))
                 .string()) == document.path.string();
}

std::map<std::string, std::pair<long, int>> VISOpenFileWindowSource::holders(
    const std::vector<std::string>& paths) const {
  std::map<std::string, std::pair<long, int>> found;
  const std::set<std::string> wanted(paths.begin(), paths.end());
  DIR* processes = opendir(procFolder_.c_str());
  if (!processes) return found;
  const std::string own = std::to_string(ownProcessId_);
  while (dirent* process = readdir(processes)) {
    if (!isProcessFolder(process->d_name) || own == process->d_name) continue;
    const std::string fdFolder = procFolder_.string() + "/" + process->d_name + "/fd";
    // Other users' processes do not let their descriptors be read.
    DIR* descriptors = opendir(fdFolder.c_str());
    if (!descriptors) continue;
    while (dirent* descriptor = readdir(descriptors)) {
      if (descriptor->d_name[0] == '.') continue;
      const std::string target = readLink(fdFolder + "/" + descriptor->d_name);
      if (target.empty() || target[0] != '/' || !wanted.count(target) || found.count(target)) {
        continue;
      }
      found[target] = {std::atol(process->d_name), std::atoi(descriptor->d_name)};
    }
    closedir(descriptors);
    if (found.size() == wanted.size()) break;
  }
  closedir(processes);
  return found;
}

void VISOpenFileWindowSource::takeOpenEvents() {
  if (inotify_ < 0) return;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t length = read(inotify_, buffer, sizeof(buffer));
    if (length <= 0) return;
    for (ssize_t offset = 0; offset < length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      auto watched = watchedPaths_.find(event->wd);
      if (watched == watchedPaths_.end()) continue;
      auto state = states_.find(watched->second);
      if (state == states_.end()) continue;
      state->second.openedSince = true;
      // Saved by a rename over it or gone: the path names another file now, watched anew.
      if (event->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED)) {
        if (!(event->mask & IN_IGNORED)) inotify_rm_watch(inotify_, event->wd);
        state->second.watch = -1;
        watchedPaths_.erase(watched);
      }
    }
  }
}

void VISOpenFileWindowSource::forget(State& state) {
  if (state.watch < 0) return;
  inotify_rm_watch(inotify_, state.watch);
  watchedPaths_.erase(state.watch);
  state.watch = -1;
}

bool VISOpenFileWindowSource::dueForLook(State& state, const std::string& path) {
  if (inotify_ >= 0) {
    // Saved by a rename over it while the old file is still open: the path names another file.
    struct stat info {};
    if (state.watch >= 0 && (stat(path.c_str(), &info) != 0 || info.st_ino != state.inode)) {
      forget(state);
    }
    if (state.watch < 0) {
      // Watched first, looked for after: no opening falls between the two.
      // The file is named before it is watched: a rename between the two shows next time.
      struct stat named {};
      state.inode = stat(path.c_str(), &named) == 0 ? named.st_ino : 0;
      state.watch =
          inotify_add_watch(inotify_, path.c_str(), IN_OPEN | IN_MOVE_SELF | IN_DELETE_SELF);
      if (state.watch >= 0) {
        watchedPaths_[state.watch] = path;
        return true;
      }
    } else {
      // Nobody has opened the file since it was last looked for: nobody new holds it.
      return state.held || state.openedSince;
    }
  }
  return state.held || state.unfoundReadings < kFastReadings ||
         state.unfoundReadings % kSlowEvery == 0;
}

std::vector<VISWindowInfo> VISOpenFileWindowSource::windows(
    bool, const std::vector<VISWindowInfo>& listedBefore) {
  std::lock_guard lock(mutex_);
  std::vector<Document> wanted;
  for (Document& document : documents()) {
    if (!shownIn(document.title, listedBefore)) wanted.push_back(std::move(document));
  }
  takeOpenEvents();
  // A document a window shows again, or whose file went, starts afresh next time.
  std::map<std::string, State> states;
  for (const Document& document : wanted) {
    auto kept = states_.find(document.path.string());
    if (kept != states_.end()) states[kept->first] = std::move(kept->second), states_.erase(kept);
  }
  for (auto& [path, state] : states_) forget(state);
  states_ = std::move(states);

  std::vector<std::string> lookFor;
  std::map<std::string, bool> holdNow;
  for (const Document& document : wanted) {
    const std::string path = document.path.string();
    State& state = states_[path];
    const bool held = stillHolds(state, document);
    if (!held) {
      state.holder = 0;
      state.descriptor = -1;
      if (dueForLook(state, path)) lookFor.push_back(path);
    }
    state.openedSince = false;
    holdNow[path] = held;
  }
  if (!lookFor.empty()) {
    for (const auto& [path, holder] : holders(lookFor)) {
      State& state = states_[path];
      state.holder = holder.first;
      state.descriptor = holder.second;
      state.ownerName = VISProcessTable::executableName(holder.first);
      holdNow[path] = true;
    }
  }

  std::vector<VISWindowInfo> windows;
  for (const Document& document : wanted) {
    State& state = states_[document.path.string()];
    const bool byProcess = holdNow[document.path.string()];
    const bool byLock = !byProcess && lockFileBeside(document);
    if (byProcess || byLock) {
      state.held = true;
      state.misses = 0;
      state.unfoundReadings = 0;
    } else if (state.held && ++state.misses >= 2) {
      state.held = false;
      state.misses = 0;
    }
    if (!state.held) {
      ++state.unfoundReadings;
      continue;
    }
    VISWindowInfo info;
    info.name = document.fileName;
    if (state.holder > 0) {
      info.ownerPID = state.holder;
      info.ownerName = state.ownerName;
    } else {
      // A lock file names no process; the agent stands in, so the document counts as open.
      info.ownerPID = ownProcessId_;
      info.ownerName = ownName_;
    }
    windows.push_back(std::move(info));
  }
  return windows;
}

bool VISOpenFileWindowSource::available() {
  if (!jobsFolder_ || !jobsFolder_()) return false;
  if (desktopReachable_ && !desktopReachable_()) return false;
  DIR* own = opendir((procFolder_ / "self" / "fd").c_str());
  if (!own) return false;
  closedir(own);
  return true;
}
