#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISFileWatchers.h"
#include "foundation/VISTypes.h"
#include "json/VISSerializable.h"

class VISFileIOWrappers;
class VISSystemWrappers;

// Where a document the agent opened stands, as the user sees it.
enum class VISDocumentStatus {
  WaitingForWindow,  // opened for editing; no window shows it yet
  Open,
  Changed,  // saved with other bytes than it was downloaded with
  Uploading,
  Kept,  // the upload failed; the edit was kept in the agent's folder
};

// The documents the agent has open for viewing or editing and the connections it holds, for the
// tray and the main window. The document jobs report their steps here; saves of a document open
// for editing are watched, so a save with new bytes shows as changed. Callable from any thread;
// observers run on the reporting thread, after the board's lock is released. Make it with
// std::make_shared: the file watcher's callbacks hold it weakly.
class VISDocumentStatusBoard : public std::enable_shared_from_this<VISDocumentStatusBoard> {
 public:
  // What moves a document on; see next().
  enum class Event { WindowFound, Saved, UploadStarted, UploadFailed };

  struct Document {
    std::string jobId;
    std::string name;  // the server's name of it
    long accessType = 0;
    VISDocumentStatus status = VISDocumentStatus::Open;
    VISPath file;             // the local copy; the kept copy once kept
    std::string uniqueTitle;  // for editing: the tagged title the document manager follows
    std::string server;
    bool held = false;  // kept open by the user's word: no window source can see it
  };
  struct Connection {
    std::string key;
    std::string server;
    long userId = 0;
    VISDate since;
  };
  using Observer = std::function<void()>;
  using Clock = std::function<VISDate()>;

  // Documents that stay listed after their job has ended (viewed, or kept after a failed
  // upload); the oldest go first.
  static constexpr std::size_t kFinishedDocumentsLimit = 10;

  // watcher may be null (no "changed" then); clock gives "now" (the system clock when empty).
  VISDocumentStatusBoard(std::shared_ptr<VISFileWatchers> watcher,
                         std::shared_ptr<VISFileIOWrappers> fileIO,
                         std::shared_ptr<VISSystemWrappers> system, Clock clock = {});
  ~VISDocumentStatusBoard();
  VISDocumentStatusBoard(const VISDocumentStatusBoard&) = delete;
  VISDocumentStatusBoard& operator=(const VISDocumentStatusBoard&) = delete;

  // Whether the user can still finish editing it: an edit whose upload has not begun.
  static bool canFinish(const Document& document);
  // The status an event leads to; none when the event does not apply in that status.
  static std::optional<VISDocumentStatus> next(VISDocumentStatus from, Event event);

  void viewing(const std::string& jobId, const std::string& name, const VISPath& file,
               const std::string& server);
  // checksum: the MD5 of the download, against which saves are compared (and the file as it is
  // now: one saved while the agent was away is changed from the start).
  void editing(const std::string& jobId, const std::string& name, const VISPath& file,
               const std::string& uniqueTitle, const std::string& server,
               const std::string& checksum,
               VISDocumentStatus status = VISDocumentStatus::WaitingForWindow);
  void apply(const std::string& jobId, Event event);
  void kept(const std::string& jobId, const VISPath& keptFile);
  // Held by the user's word (the document manager's title).
  void markHeld(const std::string& uniqueTitle);
  // The job has ended: a document open for editing leaves the board, a viewed or kept one stays.
  void ended(const std::string& jobId);

  void connectionOpened(const std::string& key, const std::string& server, long userId);
  void connectionClosed(const std::string& key);

  std::vector<Document> documents() const;
  std::vector<Connection> connections() const;
  // Documents open for editing whose job still runs (a kept copy no longer counts).
  std::size_t editingCount() const;
  void addObserver(Observer observer);

  // A save of the file was reported (the watcher calls it; public for tests without one).
  void fileSaved(const std::string& jobId);

 private:
  struct Entry {
    Document document;
    std::string checksum;
    std::optional<VISFileWatchers::WatchId> watch;
    bool finished = false;  // the job has ended
  };
  Entry* find(const std::string& jobId);
  void stopWatching(Entry& entry);
  void dropOldFinished();
  void changed();

  std::shared_ptr<VISFileWatchers> watcher_;
  std::shared_ptr<VISFileIOWrappers> fileIO_;
  std::shared_ptr<VISSystemWrappers> system_;
  Clock clock_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;  // in the order they came
  std::vector<Connection> connections_;
  std::vector<Observer> observers_;
};
