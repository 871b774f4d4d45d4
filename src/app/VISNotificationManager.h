#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "foundation/VISMainThread.h"
#include "foundation/VISNotification.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISNotificationServices.h"

class VISLogging;
class VISSystemWrappers;

// Which notification replaces which, when each is taken away and what a click on one does; the
// platform's notification service shows them (no Qt, so the Installer shares it). Showing waits
// for the service on the caller's thread; the removal runs on the main thread after the type's
// display time.
class VISNotificationManager : public VISNotificationManagers {
 public:
  static constexpr const char* kApproveLabel = "Approve...";
  static constexpr std::chrono::milliseconds kShortDisplayTime{5000};
  static constexpr std::chrono::milliseconds kErrorDisplayTime{20000};

  // busAddress: the session bus of the platform's service; none takes the user's, an empty one
  // means no bus, and without a bus every notification is dropped.
  VISNotificationManager(std::shared_ptr<VISSystemWrappers> system,
                         std::shared_ptr<VISMainThread> mainThread,
                         std::shared_ptr<VISLogging> log = nullptr,
                         std::optional<std::string> busAddress = std::nullopt);
  // service: null drops every notification.
  VISNotificationManager(std::shared_ptr<VISSystemWrappers> system,
                         std::shared_ptr<VISMainThread> mainThread, std::shared_ptr<VISLogging> log,
                         std::shared_ptr<VISNotificationServices> service);
  ~VISNotificationManager() override;
  VISNotificationManager(const VISNotificationManager&) = delete;
  VISNotificationManager& operator=(const VISNotificationManager&) = delete;

  void show(const std::optional<std::string>& text, const std::string& title, long type) override;
  void setPermissionApprovalHandler(std::function<void()> handler) override;
  void ask(const std::string& text, const std::string& title,
           const std::vector<std::string>& actions, std::chrono::milliseconds wait,
           Answer answer) override;

  std::optional<VISNotification> createNotification(const std::optional<std::string>& text,
                                                    const std::string& title, long type) const;
  void show(const VISNotification& notification, long type);

  const std::string& infoNotificationId() const { return infoNotificationId_; }
  const std::string& warningNotificationId() const { return warningNotificationId_; }
  const std::string& permissionsNotificationId() const { return permissionsNotificationId_; }
  bool hasBus() const { return service_ && service_->available(); }
  static std::chrono::milliseconds displayTime(long type);

  // The service reports a click.
  void actionInvoked(uint32_t serverId, const std::string& actionKey);

 private:
  struct Shown {
    uint32_t serverId = 0;
    VISMainThread::TimerId closeTimer = 0;
  };
  bool notify(const VISNotification& notification, uint32_t replacesId, uint32_t* serverId);
  void closeLater(const std::optional<std::string>& identifier, uint32_t serverId, long type);
  void removeShown(const std::optional<std::string>& identifier, uint32_t serverId,
                   VISMainThread::TimerId timer);
  void close(uint32_t serverId);
  // Hands the answer of an open question over (once); false when no such question is open.
  bool answerQuestion(uint32_t serverId, std::optional<std::string> key);
  void logLine(const std::string& message) const;

  std::shared_ptr<VISSystemWrappers> system_;
  std::shared_ptr<VISMainThread> mainThread_;
  std::shared_ptr<VISLogging> log_;
  std::string infoNotificationId_;
  std::string warningNotificationId_;
  std::string permissionsNotificationId_;

  std::shared_ptr<VISNotificationServices> service_;

  // Serialises Notify per identifier so that replaces_id always names the one shown.
  std::mutex notifyMutex_;
  mutable std::mutex mutex_;
  std::map<std::string, Shown> shownByIdentifier_;
  std::set<VISMainThread::TimerId> pendingTimers_;  // removals of stacked notifications
  std::atomic<bool> serviceFailing_{false};
  std::function<void()> permissionApprovalHandler_;
  struct Question {
    Answer answer;
    VISMainThread::TimerId timer = 0;
  };
  std::map<uint32_t, Question> questions_;
  // Clicks the service reported before the question they answer was registered.
  std::map<uint32_t, std::string> earlyActions_;
};
