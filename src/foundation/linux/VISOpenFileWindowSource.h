#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISWindowSources.h"

// Documents open for editing that no window shows, seen through their files: a document counts
// as open while a process holds its tagged file open (/proc/PID/fd) or an editor's lock file
// lies beside it (".~lock.NAME#", "~$NAME", ".NAME.swp"), and as closed once neither has held at
// two readings in a row. Each such document is listed as one window titled with its file name
// ("Report (ODA-0001).txt"), owned by the process that holds it (the agent's own process when
// only a lock file shows it). The documents are the tagged files in the job folders (and the
// folders within them). The processes are looked through (one pass for all documents) only when
// a file was opened since the last reading, or its last holder let it go; an inotify watch on
// each file tells of the openings, so a document nobody holds costs no pass over /proc.
class VISOpenFileWindowSource : public VISWindowSources {
 public:
  // `jobsFolder` gives the folder of the job folders (none: nothing is followed);
  // `desktopReachable` answers whether a display server runs programs here (empty: yes);
  // `procFolder` is /proc; `ownProcessId` 0 takes getpid(): the agent's own reads never count.
  explicit VISOpenFileWindowSource(std::function<std::optional<std::filesystem::path>()> jobsFolder,
                                   std::function<bool()> desktopReachable = {},
                                   std::filesystem::path procFolder = "/proc",
                                   long ownProcessId = 0);
  ~VISOpenFileWindowSource() override;
  VISOpenFileWindowSource(const VISOpenFileWindowSource&) = delete;
  VISOpenFileWindowSource& operator=(const VISOpenFileWindowSource&) = delete;

  std::vector<VISWindowInfo> windows(bool onScreenOnly,
                                     const std::vector<VISWindowInfo>& listedBefore) override;
  // /proc can be read, the agent has a jobs folder and a display server runs programs.
  bool available() override;
  std::string description() const override { return "files held open"; }

  // "Report (ODA-0001)" of "Report (ODA-0001).txt"; none for a name that is no tagged document
  // (a lock file, an editor's own file beside it).
  static std::optional<std::string> taggedTitle(const std::string& fileName);

 private:
  struct Document {
    std::filesystem::path path;  // as the kernel names it (symbolic links resolved)
    std::string fileName;
    std::string title;
  };
  struct State {
    long holder = 0;  // the process last seen holding the file, 0 for none
    int descriptor = -1;
    std::string ownerName;
    bool held = false;  // held at some reading since the document was last closed
    int misses = 0;     // readings in a row without a holder or a lock file
    unsigned long unfoundReadings = 0;
    int watch = -1;            // the inotify watch on the file, -1 for none
    unsigned long inode = 0;   // the file the watch is on
    bool openedSince = false;  // some process opened the file since the last reading
  };

  std::vector<Document> documents();
  // What the file watches say: which files were opened since the last reading.
  void takeOpenEvents();
  // Whether the processes must be looked through for the file now.
  bool dueForLook(State& state, const std::string& path);
  void forget(State& state);
  bool lockFileBeside(const Document& document) const;
  bool stillHolds(const State& state, const Document& document) const;
  // One pass over every process's descriptors for all the paths at once.
  std::map<std::string, std::pair<long, int>> holders(const std::vector<std::string>& paths) const;

  const std::function<std::optional<std::filesystem::path>()> jobsFolder_;
  const std::function<bool()> desktopReachable_;
  const std::filesystem::path procFolder_;
  const long ownProcessId_;
  const std::string ownName_;
  const int inotify_;
  std::mutex mutex_;
  std::map<std::string, State> states_;  // by path
  std::map<int, std::string> watchedPaths_;
  std::map<std::string, std::filesystem::path> realPaths_;
};
