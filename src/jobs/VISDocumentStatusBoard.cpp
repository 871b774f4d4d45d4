/*
 * Keeps the documents shown to the user and the open server connections, and tells observers when
 * either list may have changed. An edited document enters through editing(), changes status by the
 * rules in next() and leaves through ended(), unless its upload failed, in which case it stays
 * listed as finished. File watches feed saves in through fileSaved(). Both lists are guarded by
 * mutex_, and the locked block of each change closes before changed() runs, because changed()
 * takes the same mutex.
 */
#include "jobs/VISDocumentStatusBoard.h"

#include <algorithm>

#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISSystemWrappers.h"
#include "server/VISDocumentRequest.h"

using Status = VISDocumentStatus;
using Event = VISDocumentStatusBoard::Event;

VISDocumentStatusBoard::VISDocumentStatusBoard(std::shared_ptr<VISFileWatchers> watcher,
                                               std::shared_ptr<VISFileIOWrappers> fileIO,
                                               std::shared_ptr<VISSystemWrappers> system,
                                               Clock clock)
    : watcher_(std::move(watcher)),
      fileIO_(std::move(fileIO)),
      system_(std::move(system)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })) {}

// Drops the watches that are still active. A callback that arrives now does nothing, because its
// weak pointer can no longer be locked.
VISDocumentStatusBoard::~VISDocumentStatusBoard() {
  for (Entry& entry : entries_) stopWatching(entry);
}

// True only for an edited document with a unique title whose upload has not begun: Uploading and
// Kept are both left out.
bool VISDocumentStatusBoard::canFinish(const Document& document) {
  return document.accessType == VISDocumentEditAccess && !document.uniqueTitle.empty() &&
         (document.status == Status::WaitingForWindow || document.status == Status::Open ||
          document.status == Status::Changed);
}

// Gives the status that follows an event, or nothing when the event does not apply and must be
// ignored. A first save turns Open into Changed; a second finds Changed and gives nothing, so
// observers are not called again. A window found after a save does not take Changed back to Open.
std::optional<Status> VISDocumentStatusBoard::next(Status from, Event event) {
  switch (event) {
    case Event::WindowFound:
      if (from == Status::WaitingForWindow) return Status::Open;
      return std::nullopt;
    case Event::Saved:
      if (from == Status::WaitingForWindow || from == Status::Open) return Status::Changed;
      return std::nullopt;
    case Event::UploadStarted:
      if (from == Status::WaitingForWindow || from == Status::Open || from == Status::Changed) {
        return Status::Uploading;
      }
      return std::nullopt;
    case Event::UploadFailed:
      if (from == Status::Uploading) return Status::Kept;
      return std::nullopt;
  }
  return std::nullopt;
}

// Adds a view with no watch and no title. Being finished, it is passed over by apply(), ended()
// and markHeld(), and goes only when newer finished entries push it out.
void VISDocumentStatusBoard::viewing(const std::string& jobId, const std::string& name,
                                     const VISPath& file, const std::string& server) {
  {
    std::lock_guard lock(mutex_);
    Entry entry;
    entry.document = {jobId, name, VISDocumentViewAccess, Status::Open, file, "", server, false};
    // A view needs nothing more of its job: it is listed as finished from the start.
    entry.finished = true;
    entries_.push_back(std::move(entry));
    dropOldFinished();
  }
  changed();
}

// Lists a document under edit, replacing an entry with the same job ID. The checksum is the
// content that later saves are compared with.
void VISDocumentStatusBoard::editing(const std::string& jobId, const std::string& name,
                                     const VISPath& file, const std::string& uniqueTitle,
                                     const std::string& server, const std::string& checksum,
                                     Status status) {
  {
    std::lock_guard lock(mutex_);
    if (Entry* old = find(jobId)) {
      // The watch must be dropped before the entry is erased, as its ID is stored only there; the
      // pointer is invalid after the erase.
      stopWatching(*old);
      std::erase_if(entries_, [&](const Entry& entry) { return entry.document.jobId == jobId; });
    }
    Entry entry;
    entry.document = {jobId, name, VISDocumentEditAccess, status, file, uniqueTitle, server, false};
    entry.checksum = checksum;
    if (watcher_) {
      // The callback holds the board weakly, so a watch does not keep it alive. This needs a board
      // owned by a shared_ptr: otherwise the weak pointer is empty and saves go unnoticed.
      std::weak_ptr<VISDocumentStatusBoard> weak = weak_from_this();
      VISFileWatchers::WatchId id = 0;
      auto onSave = [weak, jobId] {
        if (auto board = weak.lock()) board->fileSaved(jobId);
      };
      // Without a watch the document is still listed; it only never shows as changed.
      if (watcher_->watch(file, onSave, &id)) entry.watch = id;
    }
    entries_.push_back(std::move(entry));
  }
  changed();
  // A document taken up again after a restart may have been saved while the agent was away.
  fileSaved(jobId);
}

// Ignores unknown jobs, finished entries and events that do not fit the status, without calling
// observers.
void VISDocumentStatusBoard::apply(const std::string& jobId, Event event) {
  {
    std::lock_guard lock(mutex_);
    Entry* entry = find(jobId);
    if (!entry || entry->finished) return;
    auto status = next(entry->document.status, event);
    if (!status) return;
    entry->document.status = *status;
  }
  changed();
}

// Records a failed upload and points the entry at the kept file. It works only from Uploading, so
// UploadStarted must have been applied before. The entry is not finished yet; ended() does that.
void VISDocumentStatusBoard::kept(const std::string& jobId, const VISPath& keptFile) {
  {
    std::lock_guard lock(mutex_);
    Entry* entry = find(jobId);
    if (!entry) return;
    auto status = next(entry->document.status, Event::UploadFailed);
    if (!status) return;
    entry->document.status = *status;
    entry->document.file = keptFile;
    entry->document.held = false;
    stopWatching(*entry);
  }
  changed();
}

// Finds the document by title rather than by job. Finished entries are skipped, and a repeated
// call changes nothing and calls no observer.
void VISDocumentStatusBoard::markHeld(const std::string& uniqueTitle) {
  {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
      return !entry.finished && entry.document.uniqueTitle == uniqueTitle;
    });
    if (found == entries_.end() || found->document.held) return;
    found->document.held = true;
  }
  changed();
}

void VISDocumentStatusBoard::ended(const std::string& jobId) {
  {
    std::lock_guard lock(mutex_);
    Entry* entry = find(jobId);
    if (!entry || entry->finished) return;
    stopWatching(*entry);
    // Only a kept document stays in the list, so the user can still find its file; others are
    // removed.
    if (entry->document.status == Status::Kept) {
      entry->finished = true;
      dropOldFinished();
    } else {
      std::erase_if(entries_, [&](const Entry& each) { return each.document.jobId == jobId; });
    }
  }
  changed();
}

// Decides whether a save really changed the document: content with the same MD5 as the stored
// checksum is ignored, and so is a file that cannot be read.
void VISDocumentStatusBoard::fileSaved(const std::string& jobId) {
  VISPath file;
  std::string checksum;
  {
    std::lock_guard lock(mutex_);
    Entry* entry = find(jobId);
    if (!entry || entry->finished) return;
    file = entry->document.file;
    checksum = entry->checksum;
  }
  // The file is read outside the lock: a large document must not hold up the tray.
  VISData bytes;
  if (!fileIO_ || !system_ || !fileIO_->read(file, &bytes)) return;
  if (system_->md5String(bytes) == checksum) return;
  // The entry may have ended or begun uploading during the read, so apply() looks it up and tests
  // its status again.
  apply(jobId, Event::Saved);
}

void VISDocumentStatusBoard::connectionOpened(const std::string& key, const std::string& server,
                                              long userId) {
  {
    std::lock_guard lock(mutex_);
    // A key is listed once: reopening it replaces the old entry, moves it to the end and restarts
    // its time.
    std::erase_if(connections_, [&](const Connection& each) { return each.key == key; });
    connections_.push_back({key, server, userId, clock_()});
  }
  changed();
}

void VISDocumentStatusBoard::connectionClosed(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    std::erase_if(connections_, [&](const Connection& each) { return each.key == key; });
  }
  changed();
}

std::vector<VISDocumentStatusBoard::Document> VISDocumentStatusBoard::documents() const {
  std::lock_guard lock(mutex_);
  std::vector<Document> result;
  for (const Entry& entry : entries_) result.push_back(entry.document);
  return result;
}

std::vector<VISDocumentStatusBoard::Connection> VISDocumentStatusBoard::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

// Counts edits still in progress. A kept document is left out even before ended() marks it as
// finished.
std::size_t VISDocumentStatusBoard::editingCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) {
        return !e.finished && e.document.accessType == VISDocumentEditAccess &&
               e.document.status != Status::Kept;
      }));
}

// The observer is not called on registration, only on later changes.
void VISDocumentStatusBoard::addObserver(Observer observer) {
  std::lock_guard lock(mutex_);
  observers_.push_back(std::move(observer));
}

// Call with mutex_ held. The pointer is valid only until entries_ gains or loses an element.
VISDocumentStatusBoard::Entry* VISDocumentStatusBoard::find(const std::string& jobId) {
  for (Entry& entry : entries_) {
    if (entry.document.jobId == jobId) return &entry;
  }
  return nullptr;
}

void VISDocumentStatusBoard::stopWatching(Entry& entry) {
  if (entry.watch && watcher_) watcher_->unwatch(*entry.watch);
  entry.watch.reset();
}

// Removes the oldest finished entries first, since new ones are added at the end; with two above
// the limit, the first two finished go. Unfinished entries do not count and are never dropped. The
// caller holds mutex_.
void VISDocumentStatusBoard::dropOldFinished() {
  std::size_t finished = static_cast<std::size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.finished; }));
  for (auto it = entries_.begin(); finished > kFinishedDocumentsLimit && it != entries_.end();) {
    if (it->finished) {
      it = entries_.erase(it);
      --finished;
    } else {
      ++it;
    }
  }
}

void VISDocumentStatusBoard::changed() {
  // Observers run on a copy and without the lock, so they can call documents() or addObserver()
  // without blocking on mutex_.
  std::vector<Observer> observers;
  {
    std::lock_guard lock(mutex_);
    observers = observers_;
  }
  for (const Observer& observer : observers) {
    if (observer) observer();
  }
}
