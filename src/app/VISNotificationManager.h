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

#include "app/VISNotification.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISMainThread.h"

class VISLogging;
class VISSystemWrappers;
typedef struct _GDBusConnection GDBusConnection;

// Notifications on org.freedesktop.Notifications over the session bus (GDBus, no Qt, so the
// Installer shares it). Notify is called with a short time-out from the caller's thread;
// CloseNotification runs on the main thread after the type's display time. ActionInvoked is
// delivered on the GLib main context of the thread that made the manager.
class VISNotificationManager : public VISNotificationManagers {
 public:
  static constexpr const char* kApproveLabel = "Approve...";
  static constexpr std::chrono::milliseconds kShortDisplayTime{5000};
  static constexpr std::chrono::milliseconds kErrorDisplayTime{20000};
  static constexpr int kCallTimeoutMs = 2000;

  // busAddress: the session bus to use; none takes DBUS_SESSION_BUS_ADDRESS, else
  // $XDG_RUNTIME_DIR/bus when it exists, else there is no bus and every notification is dropped.
  VISNotificationManager(std::shared_ptr<VISSystemWrappers> system,
                         std::shared_ptr<VISMainThread> mainThread,
                         std::shared_ptr<VISLogging> log = nullptr,
                         std::optional<std::string> busAddress = std::nullopt);
  ~VISNotificationManager() override;
  VISNotificationManager(const VISNotificationManager&) = delete;
  VISNotificationManager& operator=(const VISNotificationManager&) = delete;

  void show(const std::optional<std::string>& text, const std::string& title, long type) override;
  void setPermissionApprovalHandler(std::function<void()> handler) override;

  std::optional<VISNotification> createNotification(const std::optional<std::string>& text,
                                                    const std::string& title, long type) const;
  void show(const VISNotification& notification, long type);

  const std::string& infoNotificationId() const { return infoNotificationId_; }
  const std::string& warningNotificationId() const { return warningNotificationId_; }
  const std::string& permissionsNotificationId() const { return permissionsNotificationId_; }
  bool hasBus() const { return connection_ != nullptr; }
  static std::chrono::milliseconds displayTime(long type);

  // The service reports a click; public for the GDBus signal trampoline.
  void actionInvoked(uint32_t serverId, const std::string& actionKey);

 private:
  struct Shown {
    uint32_t serverId = 0;
    VISMainThread::TimerId closeTimer = 0;
  };
  static std::optional<std::string> resolveBusAddress(const std::optional<std::string>& given);
  void connect(const std::optional<std::string>& busAddress);
  bool notify(const VISNotification& notification, uint32_t replacesId, uint32_t* serverId);
  void closeLater(const std::optional<std::string>& identifier, uint32_t serverId, long type);
  void removeShown(const std::optional<std::string>& identifier, uint32_t serverId,
                   VISMainThread::TimerId timer);
  void close(uint32_t serverId);
  void logLine(const std::string& message) const;

  std::shared_ptr<VISSystemWrappers> system_;
  std::shared_ptr<VISMainThread> mainThread_;
  std::shared_ptr<VISLogging> log_;
  std::string infoNotificationId_;
  std::string warningNotificationId_;
  std::string permissionsNotificationId_;

  GDBusConnection* connection_ = nullptr;
  unsigned actionSubscription_ = 0;

  // Serialises Notify per identifier so that replaces_id always names the one shown.
  std::mutex notifyMutex_;
  mutable std::mutex mutex_;
  std::map<std::string, Shown> shownByIdentifier_;
  std::set<VISMainThread::TimerId> pendingTimers_;  // removals of stacked notifications
  std::atomic<bool> serviceFailing_{false};
  std::function<void()> permissionApprovalHandler_;
};
