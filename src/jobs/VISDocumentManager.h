#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISMainThread.h"
#include "jobs/VISDocumentManagers.h"
#include "json/VISSerializable.h"

class VISSystemWrappers;
class VISHeldWindows;
class VISLogging;

// Reads the window list once a second on the main thread while anything is pending or tracked and
// tells the waiting jobs when their document's window appears, disappears or never appears.
// All maps and the timer are guarded by one re-entrant lock; the owners' callbacks are made
// under it. Make it with std::make_shared: posted main-thread work holds it weakly.
class VISDocumentManager : public VISDocumentManagers,
                           public std::enable_shared_from_this<VISDocumentManager> {
 public:
  using Clock = std::function<VISDate()>;

  static constexpr const char* kLogIdentifier = "   Document Manager   ";
  static constexpr const char* kTag = "(ODA-";
  static constexpr long kTimeoutSeconds = 180;
  static constexpr std::chrono::milliseconds kTickInterval{1000};
  static constexpr unsigned long kCounterLimit = 9999;

  // `clock` gives "now" (the system clock when empty): tests drive a virtual one.
  VISDocumentManager(std::shared_ptr<VISSystemWrappers> system, std::shared_ptr<VISLogging> log,
                     std::shared_ptr<VISMainThread> mainThread, Clock clock = {});
  ~VISDocumentManager() override;

  long documentTimeoutDuration() const override { return kTimeoutSeconds; }
  [[nodiscard]] bool registerUniquelyNamedDocument(
      const std::optional<std::string>& name, std::string* uniqueTitle,
      const std::shared_ptr<VISDocumentManagerNotifications>& owner,
      std::shared_ptr<VISDocumentManagerItem>* item, VISError* error = nullptr) override;
  [[nodiscard]] bool reserveReactivatedTitle(const std::string& uniqueTitle,
                                             const std::shared_ptr<VISDocumentManagerItem>& item,
                                             VISError* error = nullptr) override;
  void startTracking(const std::shared_ptr<VISDocumentManagerItem>& item,
                     bool reactivated) override;
  void unregisterPendingDocument(
      const std::string& uniqueTitle,
      const std::shared_ptr<VISDocumentManagerNotifications>& owner) override;
  void updatePendingState(const std::shared_ptr<VISDocumentManagerItem>& item,
                          const std::string& title, bool reactivated) override;
  std::shared_ptr<VISDocumentStatusBoard> statusBoard() const override;
  void setStatusBoard(std::shared_ptr<VISDocumentStatusBoard> board);

  // The user's word that editing is over (from the tray or the notification; main thread): the
  // pending or tracked document of that unique title is closed at once, as if its window had
  // gone, so that its job uploads it if it changed and releases the lock. False when no
  // document of that title is followed.
  bool finishEditing(const std::string& uniqueTitle);
  // Where the desktop may not show every window: a pending document that no source shows
  // kHoldGraceSeconds after its registration is held (the held entry is then its window) until
  // the user finishes it, instead of timing out; onHeld hears its unique title (outside the
  // manager's lock, on the thread that held it). A reactivated document whose window was its
  // held entry is held again. Without held windows (the default) nothing is held.
  using HeldHook = std::function<void(const std::string& uniqueTitle)>;
  void setHeldWindows(std::shared_ptr<VISHeldWindows> held, HeldHook onHeld = {});
  static constexpr long kHoldGraceSeconds = 10;

  // Observers for tests and the support view.
  std::size_t pendingCount() const;
  std::size_t trackedCount() const;
  std::size_t reservedCount() const;
  // "(ODA-0001)" of "Report (ODA-0001)": the tag a unique title ends with; empty for none.
  static std::string tagOf(const std::string& title);
  bool timerRunning() const;

  // One tick; runs on the main thread (the timer calls it).
  void timerFired();

 private:
  using WindowMap = std::map<std::string, std::shared_ptr<VISDocumentManagerItem>>;

  void stopTimer();
  void tryRestartTimer();
  void timeoutExpiredDocuments();
  bool refreshApplicationWindows();
  static bool dictionaryIsDifferent(const WindowMap* current, const WindowMap* previous);
  void activatePendingDocuments();
  bool findDocumentByTitle(const std::string& title) const;
  void checkAndProcessClosedDocuments();
  void close(const std::shared_ptr<VISDocumentManagerItem>& item);
  // Holds the pending documents past the grace period that no source shows; their titles.
  std::vector<std::string> holdUnseenDocuments();
  bool checkExists(const std::string& candidate) const;
  // The document other than `except` that holds the tag (pending, tracked or reserved), if any.
  std::optional<std::string> holderOfTag(const std::string& tag,
                                         const VISDocumentManagerItem* except) const;
  void releaseReservation(const VISDocumentManagerItem* item);
  void logCurrentStatus();
  void logTrackedDocuments();
  void logPendingDocuments();
  void logPotentialDocuments(const WindowMap& windows);
  void log(const std::string& message, long indentation);

  std::shared_ptr<VISSystemWrappers> system_;
  std::shared_ptr<VISLogging> log_;
  std::shared_ptr<VISMainThread> mainThread_;
  Clock clock_;

  mutable std::recursive_mutex locker_;
  std::map<std::string, std::shared_ptr<VISDocumentManagerItem>> pendingDocuments_;
  std::vector<std::shared_ptr<VISDocumentManagerItem>> trackedDocuments_;
  // Unique titles of reactivated documents not handed back yet, with their items.
  std::map<std::string, std::shared_ptr<VISDocumentManagerItem>> reservedTitles_;
  std::optional<WindowMap> macDocumentWindows_;
  std::optional<VISMainThread::TimerId> refreshTimer_;
  bool shouldLog_ = false;
  std::shared_ptr<VISDocumentStatusBoard> statusBoard_;
  std::shared_ptr<VISHeldWindows> heldWindows_;
  HeldHook onHeld_;
};
