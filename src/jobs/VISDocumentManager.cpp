/*
 * Follows documents by the numbered tag in their unique titles, comparing its lists with a
 * snapshot of the tagged windows on screen. Registration or updatePendingState makes a document
 * pending and asks for the timer. A tick then drops expired documents, holds unseen ones, takes a
 * new snapshot and checks both lists against it. A match moves the item from pending to tracked, a
 * vanished title closes it, and its owner is told in both cases. finishEditing reaches the same
 * close without waiting for a tick.
 */
#include "jobs/VISDocumentManager.h"

#include <algorithm>
#include <cstdio>

#include "foundation/VISErrors.h"
#include "foundation/VISHeldWindows.h"
#include "foundation/VISLogging.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISSystemWrappers.h"
#include "jobs/VISDocumentManagerItem.h"
#include "jobs/VISDocumentManagerNotifications.h"

namespace {

// The counter is padded to four digits, so "Report" with 1 gives "Report (ODA-0001)". The numbers
// in use stay below kCounterLimit, so they fit the buffer with room to spare.
std::string uniqueTitle(const std::string& name, unsigned long counter) {
  char tag[16];
  std::snprintf(tag, sizeof(tag), "%04lu", counter);
  return name + " (ODA-" + tag + ")";
}

std::string pidText(const std::shared_ptr<VISDocumentManagerItem>& item) {
  auto pid = item->processID();
  return pid ? pid->text() : "(null)";
}

}  // namespace

// The system wrapper and the main thread are used without a null check and must be given. The log
// may be null, in which case nothing is written.
VISDocumentManager::VISDocumentManager(std::shared_ptr<VISSystemWrappers> system,
                                       std::shared_ptr<VISLogging> log,
                                       std::shared_ptr<VISMainThread> mainThread, Clock clock)
    : system_(std::move(system)),
      log_(std::move(log)),
      mainThread_(std::move(mainThread)),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })) {}

// A timer still scheduled is cancelled here. Work already posted finds its weak pointer expired
// and does nothing.
VISDocumentManager::~VISDocumentManager() {
  std::lock_guard lock(locker_);
  if (refreshTimer_) mainThread_->cancelTimer(*refreshTimer_);
}

bool VISDocumentManager::registerUniquelyNamedDocument(
    const std::optional<std::string>& name, std::string* uniqueTitleOut,
    const std::shared_ptr<VISDocumentManagerNotifications>& owner,
    std::shared_ptr<VISDocumentManagerItem>* itemOut, VISError* error) {
  if (!name) return VISErrors::fail(error, VISErrorMissingValue, "The title is nil");
  if (!owner) return VISErrors::fail(error, VISErrorMissingValue, "The owner is nil");
  // The titles of windows open right now are taken, whether this manager knows them or not.
  refreshApplicationWindows();
  // The lock is kept from the search for a free tag until the item is pending, so two callers
  // cannot be given the same number. The nested calls take the lock again, which the recursive
  // mutex allows.
  std::lock_guard lock(locker_);
  // The lowest free number wins, from 1 to 9998. If "(ODA-0001)" is taken by a document of another
  // name, "Report" becomes "Report (ODA-0002)".
  for (unsigned long counter = 1; counter < kCounterLimit; ++counter) {
    std::string candidate = uniqueTitle(*name, counter);
    if (checkExists(candidate)) continue;
    auto item = std::make_shared<VISDocumentManagerItem>();
    item->setOwner(owner);
    item->setOriginalTitle(*name);
    item->setRegisteredDate(clock_());
    updatePendingState(item, candidate, false);
    VISPointerHelpers::set(uniqueTitleOut, candidate);
    VISPointerHelpers::set(itemOut, item);
    return true;
  }
  return VISErrors::fail(error, VISErrorMissingValue, "Unable to assign a unique document title");
}

bool VISDocumentManager::reserveReactivatedTitle(
    const std::string& uniqueTitle, const std::shared_ptr<VISDocumentManagerItem>& item,
    VISError* error) {
  if (!item) return VISErrors::fail(error, VISErrorMissingValue, "The item is nil");
  std::lock_guard lock(locker_);
  // The item itself is excepted, so reserving again for the same item does not clash with its own
  // entry. A title without a tag clashes with nothing.
  if (auto holder = holderOfTag(tagOf(uniqueTitle), item.get())) {
    return VISErrors::fail(
        error, VISErrorMissingValue,
        "The tag of '" + uniqueTitle + "' belongs to the document '" + *holder + "'");
  }
  // An older reservation of this item goes first, so an item has at most one reserved title.
  releaseReservation(item.get());
  reservedTitles_[uniqueTitle] = item;
  return true;
}

// Matches by item and not by title, because the title an item is handed back with need not be the
// reserved one. The callers hold the lock.
void VISDocumentManager::releaseReservation(const VISDocumentManagerItem* item) {
  std::erase_if(reservedTitles_, [item](const auto& entry) { return entry.second.get() == item; });
}

void VISDocumentManager::updatePendingState(const std::shared_ptr<VISDocumentManagerItem>& item,
                                            const std::string& title, bool reactivated) {
  if (!item) return;
  std::lock_guard lock(locker_);
  // From here on the pending entry keeps the tag taken, so the reservation is no longer needed.
  // Both changes happen under one lock and the tag is never free in between.
  releaseReservation(item.get());
  pendingDocuments_[title] = item;
  // An existing registration date is kept below, so time already waited counts towards the
  // timeout.
  item->setState(VISDocumentStatePending);
  // Without a date the item could never time out and its job would wait for ever.
  if (!item->registeredDate()) item->setRegisteredDate(clock_());
  if (reactivated) shouldLog_ = true;
  log("", 0);
  log("START TRACKING " + std::string(99, '-'), 0);
  tryRestartTimer();
}

// Reached from activatePendingDocuments when a window was found, and with reactivated set for a
// document that was already being followed before a restart. In the second case its held entry is
// made again before the item joins the tracked list, or a tick could miss its window and close it.
void VISDocumentManager::startTracking(const std::shared_ptr<VISDocumentManagerItem>& item,
                                       bool reactivated) {
  if (!item) return;
  std::vector<std::string> held;
  HeldHook onHeld;
  {
    std::lock_guard lock(locker_);
    // A held entry is titled with the unique title alone; a real window adds to it.
    auto title = item->originalTitle();
    if (reactivated && heldWindows_ && title && item->windowTitle() == title) {
      heldWindows_->hold(*title);
      log("HELD: '" + *title +
              "' - held again: it stays open for editing until the user finishes it",
          1);
      held.push_back(*title);
      onHeld = onHeld_;
    }
  }
  // The hook runs without the lock. A tick may come in between, but the item is not in the tracked
  // list yet, so it cannot be judged closed, and a reservation it has still protects its tag.
  if (onHeld) {
    for (const std::string& each : held) onHeld(each);
  }
  std::lock_guard lock(locker_);
  releaseReservation(item.get());
  trackedDocuments_.push_back(item);
  // The pending entry is found by the original title, which must by now be the unique title that
  // keys the map.
  if (auto key = item->originalTitle()) pendingDocuments_.erase(*key);
  if (reactivated) shouldLog_ = true;
  tryRestartTimer();
}

// Withdraws a document that is still waiting or reserved. Unknown titles are ignored and tracked
// documents are left as they are. No callback is made.
void VISDocumentManager::unregisterPendingDocument(
    const std::string& title, const std::shared_ptr<VISDocumentManagerNotifications>&) {
  std::lock_guard lock(locker_);
  pendingDocuments_.erase(title);
  reservedTitles_.erase(title);
}

std::size_t VISDocumentManager::pendingCount() const {
  std::lock_guard lock(locker_);
  return pendingDocuments_.size();
}

std::size_t VISDocumentManager::trackedCount() const {
  std::lock_guard lock(locker_);
  return trackedDocuments_.size();
}

std::size_t VISDocumentManager::reservedCount() const {
  std::lock_guard lock(locker_);
  return reservedTitles_.size();
}

std::string VISDocumentManager::tagOf(const std::string& title) {
  // The last tag counts, since the document's own name may contain one: "Old (ODA-0003)
  // (ODA-0007).txt" gives "(ODA-0007)". A tag without its closing bracket counts as none.
  auto start = title.rfind(kTag);
  if (start == std::string::npos) return "";
  auto end = title.find(')', start);
  return end == std::string::npos ? "" : title.substr(start, end - start + 1);
}

bool VISDocumentManager::timerRunning() const {
  std::lock_guard lock(locker_);
  return refreshTimer_.has_value();
}

// The order of the steps matters. Timeouts come before holding, so an expired document is not
// held. Holding comes before the window list is read, so a new held entry can be matched in the
// same tick. Activation comes before the check for closed windows, and both work on the same
// snapshot.
void VISDocumentManager::timerFired() {
  std::vector<std::string> held;
  HeldHook onHeld;
  {
    std::lock_guard lock(locker_);
    // Reports the state left by the previous tick, and only if something changed then, so a quiet
    // wait does not fill the log.
    if (shouldLog_) logCurrentStatus();
    // The fired timer's id must be cleared, or the restart at the end would take it for a running
    // timer and the ticks would stop.
    stopTimer();
    timeoutExpiredDocuments();
    held = holdUnseenDocuments();
    // Overwrites the flag for the next tick. The check for closed documents may still set it to
    // true afterwards.
    shouldLog_ = refreshApplicationWindows();
    activatePendingDocuments();
    checkAndProcessClosedDocuments();
    tryRestartTimer();
    onHeld = onHeld_;
  }
  // After the lock: the hook shows a notification, which may wait for the desktop.
  if (onHeld) {
    for (const std::string& title : held) onHeld(title);
  }
}

std::vector<std::string> VISDocumentManager::holdUnseenDocuments() {
  std::lock_guard lock(locker_);
  std::vector<std::string> held;
  if (!heldWindows_) return held;
  const VISDate now = clock_();
  for (const auto& [title, item] : pendingDocuments_) {
    auto registered = item->registeredDate();
    // A document is left alone for its first kHoldGraceSeconds: at 9.5 seconds it is skipped, at
    // 10 it qualifies. Without a date its age is unknown and it is skipped too.
    if (!registered || std::chrono::duration<double>(now - *registered).count() <
                           static_cast<double>(kHoldGraceSeconds)) {
      continue;
    }
    if (heldWindows_->shownByAnotherSource(title)) continue;
    heldWindows_->hold(title);
    log("HELD: '" + title +
            "' - no window shows it: it stays open for editing until the user finishes it",
        1);
    // The document stays pending here. It becomes tracked when activatePendingDocuments finds the
    // held entry among the windows.
    held.push_back(title);
  }
  return held;
}

void VISDocumentManager::stopTimer() {
  std::lock_guard lock(locker_);
  if (refreshTimer_) mainThread_->cancelTimer(*refreshTimer_);
  refreshTimer_.reset();
}

void VISDocumentManager::tryRestartTimer() {
  std::weak_ptr<VISDocumentManager> weak = weak_from_this();
  // Whether a timer is needed is decided on the main thread when the posted work runs, not at the
  // time of the call. Several requests in a row therefore end in one timer, and documents added or
  // removed in the meantime are taken into account.
  mainThread_->post([weak] {
    auto self = weak.lock();
    if (!self) return;
    std::lock_guard lock(self->locker_);
    if (self->refreshTimer_) return;
    if (self->pendingDocuments_.empty() && self->trackedDocuments_.empty()) {
      self->log("", 0);
      self->log("STOP TRACKING " + std::string(100, '-'), 0);
      return;
    }
    // Every tick stops this timer and asks for a new one, so a one-shot timer does the work of
    // the repeating one and ticks can never overlap.
    self->refreshTimer_ = self->mainThread_->scheduleOnce(kTickInterval, [weak] {
      if (auto manager = weak.lock()) manager->timerFired();
    });
  });
}

void VISDocumentManager::timeoutExpiredDocuments() {
  std::lock_guard lock(locker_);
  const VISDate now = clock_();
  for (auto it = pendingDocuments_.begin(); it != pendingDocuments_.end();) {
    auto item = it->second;
    auto registered = item->registeredDate();
    double age = registered ? std::chrono::duration<double>(now - *registered).count() : 0;
    // The limit itself is still in time: at exactly 180 seconds the document stays, just above it
    // expires. The state is set before the owner is told, so the callback sees a timed-out item.
    if (registered && age > static_cast<double>(kTimeoutSeconds)) {
      item->setState(VISDocumentStateTimedOut);
      if (auto owner = item->owner()) owner->documentTimeout(item);
      it = pendingDocuments_.erase(it);
    } else {
      ++it;
    }
  }
}

// Replaces the snapshot of tagged windows and tells whether titles or processes changed. The items
// made here merely describe windows and are separate from the documents' own items. The map is
// keyed by title, so of several windows with the same title the last one listed remains.
bool VISDocumentManager::refreshApplicationWindows() {
  std::lock_guard lock(locker_);
  WindowMap windows;
  for (const VISWindowInfo& info : system_->windowInfo(VISSystemWrappers::kWindowListAll, 0)) {
    if (!info.name || info.name->empty() || info.ownerPID <= 0) continue;
    if (info.name->find(kTag) == std::string::npos) continue;
    auto item = std::make_shared<VISDocumentManagerItem>();
    item->setProcessID(VISNumber(static_cast<int64_t>(info.ownerPID)));
    item->setWindowTitle(*info.name);
    // No system-log line per window and tick: at a thousand windows it cost more than the list.
    windows[*info.name] = item;
  }
  // There is no earlier snapshot on the first call, which therefore counts as a change even if no
  // window is found.
  bool different =
      dictionaryIsDifferent(&windows, macDocumentWindows_ ? &*macDocumentWindows_ : nullptr);
  if (different) logPotentialDocuments(windows);
  macDocumentWindows_ = std::move(windows);
  return different;
}

bool VISDocumentManager::dictionaryIsDifferent(const WindowMap* current,
                                               const WindowMap* previous) {
  if (!current || !previous) return current != previous;
  if (current->size() != previous->size()) return true;
  // With equal sizes, finding each current title in the previous map proves that both have the
  // same titles. A changed process counts as well, as when a document is reopened in another
  // application.
  for (const auto& [title, item] : *current) {
    auto found = previous->find(title);
    if (found == previous->end()) return true;
    auto a = item->processID();
    auto b = found->second->processID();
    if (a.has_value() != b.has_value() || (a && !(*a == *b))) return true;
  }
  return false;
}

void VISDocumentManager::activatePendingDocuments() {
  std::lock_guard lock(locker_);
  if (pendingDocuments_.empty()) return;
  if (shouldLog_) {
    log("Waiting for the " + std::to_string(pendingDocuments_.size()) +
            " document(s) to be opened in an external application...",
        1);
  }
  // Found first, handled after: the callbacks may not change the map being walked.
  struct Found {
    std::shared_ptr<VISDocumentManagerItem> item;
    std::string key;
    std::string windowTitle;
    std::optional<VISNumber> processID;
  };
  std::vector<Found> found;
  for (const auto& [key, item] : pendingDocuments_) {
    if (!macDocumentWindows_) break;
    for (const auto& [title, window] : *macDocumentWindows_) {
      // The application may add to the title, so the unique title may stand anywhere in it:
      // "Report (ODA-0001)" is found in "Report (ODA-0001).docx - Editor".
      if (title.find(key) != std::string::npos) {
        found.push_back({item, key, title, window->processID()});
      }
    }
  }
  for (const Found& entry : found) {
    entry.item->setWindowTitle(entry.windowTitle);
    // Registration stored the bare name, such as "Report". The unique title must replace it before
    // startTracking, which erases the pending entry by it. Otherwise the document would stay
    // pending and later time out. finishEditing, holderOfTag and the release of held entries also
    // look for the unique title here.
    entry.item->setOriginalTitle(entry.key);
    entry.item->setProcessID(entry.processID);
    entry.item->setState(VISDocumentStateTracking);
    log("OPENED: '" + entry.windowTitle + "' is now open in application (" + pidText(entry.item) +
            ")",
        1);
    // The owner hears of the opening while the item is still in the pending map. startTracking
    // moves it afterwards.
    if (auto owner = entry.item->owner()) owner->documentOpened(entry.item);
    startTracking(entry.item, false);
  }
}

bool VISDocumentManager::findDocumentByTitle(const std::string& title) const {
  if (!macDocumentWindows_) return false;
  for (const auto& [windowTitle, window] : *macDocumentWindows_) {
    if (windowTitle.find(title) != std::string::npos) return true;
  }
  return false;
}

void VISDocumentManager::checkAndProcessClosedDocuments() {
  std::lock_guard lock(locker_);
  std::vector<std::shared_ptr<VISDocumentManagerItem>> open;
  std::vector<std::shared_ptr<VISDocumentManagerItem>> closed;
  for (const auto& item : trackedDocuments_) {
    // Compares with the window title seen at activation, not with the unique title, and accepts
    // text added around it since.
    if (findDocumentByTitle(item->windowTitle().value_or(""))) {
      open.push_back(item);
    } else {
      closed.push_back(item);
    }
  }
  // The list is replaced before the owners are called, so a callback that asks the manager finds
  // the closed documents already gone.
  trackedDocuments_ = std::move(open);
  for (const auto& item : closed) close(item);
  if (!closed.empty()) shouldLog_ = true;
}

// The common end of a vanished window and of finishEditing. Callers take the item out of the lists
// first, so that a later tick does not close it again.
void VISDocumentManager::close(const std::shared_ptr<VISDocumentManagerItem>& item) {
  // The held entry goes with the document, whichever way it closed.
  if (heldWindows_) heldWindows_->release(item->originalTitle().value_or(""));
  log("CLOSED: '" + item->windowTitle().value_or("") + "' has been closed in application (" +
          pidText(item) + ")",
      1);
  item->setState(VISDocumentStateClosed);
  if (auto owner = item->owner()) owner->documentClosed(item);
}

std::shared_ptr<VISDocumentStatusBoard> VISDocumentManager::statusBoard() const {
  std::lock_guard lock(locker_);
  return statusBoard_;
}

void VISDocumentManager::setStatusBoard(std::shared_ptr<VISDocumentStatusBoard> board) {
  std::lock_guard lock(locker_);
  statusBoard_ = std::move(board);
}

// Both are replaced under one lock, so a tick does not pair new held windows with an old hook.
void VISDocumentManager::setHeldWindows(std::shared_ptr<VISHeldWindows> held, HeldHook onHeld) {
  std::lock_guard lock(locker_);
  heldWindows_ = std::move(held);
  onHeld_ = std::move(onHeld);
}

bool VISDocumentManager::finishEditing(const std::string& uniqueTitle) {
  std::lock_guard lock(locker_);
  std::shared_ptr<VISDocumentManagerItem> item;
  if (auto pending = pendingDocuments_.find(uniqueTitle); pending != pendingDocuments_.end()) {
    item = pending->second;
    // Removing the entry before close keeps the next tick from activating or timing out a document
    // whose owner has been told it is closed.
    pendingDocuments_.erase(pending);
    // A document no window ever showed is named by its unique title, as a window would name it.
    item->setOriginalTitle(uniqueTitle);
    if (!item->windowTitle()) item->setWindowTitle(uniqueTitle);
  } else {
    auto tracked =
        std::find_if(trackedDocuments_.begin(), trackedDocuments_.end(),
                     [&](const auto& each) { return each->originalTitle() == uniqueTitle; });
    if (tracked == trackedDocuments_.end()) return false;
    item = *tracked;
    trackedDocuments_.erase(tracked);
  }
  log("FINISHED: '" + uniqueTitle + "' - the user has finished editing it", 1);
  close(item);
  shouldLog_ = true;
  tryRestartTimer();
  return true;
}

// Windows are found by the unique title anywhere in their titles, so a tag shared by two
// documents lets one take the other's window ("Report (ODA-0001)" is inside "My Report
// (ODA-0001).txt"). A tag is therefore taken by its number alone: held by a document here, or
// shown in a window (of a job not brought back yet, say).
bool VISDocumentManager::checkExists(const std::string& candidate) const {
  std::lock_guard lock(locker_);
  const std::string tag = tagOf(candidate);
  if (pendingDocuments_.count(candidate) || holderOfTag(tag, nullptr)) return true;
  if (!macDocumentWindows_) return false;
  for (const auto& [title, window] : *macDocumentWindows_) {
    if (title.find(tag) != std::string::npos) return true;
  }
  return false;
}

std::optional<std::string> VISDocumentManager::holderOfTag(
    const std::string& tag, const VISDocumentManagerItem* except) const {
  std::lock_guard lock(locker_);
  // Titles without a tag never clash, or two untagged documents would block each other.
  if (tag.empty()) return std::nullopt;
  auto holds = [&](const std::string& title, const std::shared_ptr<VISDocumentManagerItem>& item) {
    return item.get() != except && tagOf(title) == tag;
  };
  for (const auto& [title, item] : pendingDocuments_) {
    if (holds(title, item)) return title;
  }
  for (const auto& item : trackedDocuments_) {
    // The window title may hold additions by the application, so the tag is read from the unique
    // title kept at activation.
    std::string title = item->originalTitle().value_or("");
    if (holds(title, item)) return title;
  }
  for (const auto& [title, item] : reservedTitles_) {
    if (holds(title, item)) return title;
  }
  return std::nullopt;
}

void VISDocumentManager::logCurrentStatus() {
  logTrackedDocuments();
  logPendingDocuments();
}

void VISDocumentManager::logTrackedDocuments() {
  if (trackedDocuments_.empty()) return;
  log("Tracking the following active documents in external applications:-", 1);
  for (const auto& item : trackedDocuments_) log("'" + item->windowTitle().value_or("") + "'", 2);
}

void VISDocumentManager::logPendingDocuments() {
  if (pendingDocuments_.empty()) return;
  log("Still waiting for the following documents to be opened in an external application:-", 1);
  for (const auto& [key, item] : pendingDocuments_) log("'" + key + "'", 2);
}

void VISDocumentManager::logPotentialDocuments(const WindowMap& windows) {
  if (windows.empty()) return;
  log(std::to_string(windows.size()) +
          " potential ODA document window(s) currently open on this Mac (" +
          std::to_string(trackedDocuments_.size()) + " currently being tracked by ODA)",
      1);
}

void VISDocumentManager::log(const std::string& message, long indentation) {
  if (log_) log_->writeLogEntry(message, indentation, std::string(kLogIdentifier));
}
