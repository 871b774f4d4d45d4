#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/VISNotificationServices.h"

typedef struct _GDBusConnection GDBusConnection;

// org.freedesktop.Notifications on the session bus through GDBus (no Qt, so the Installer
// shares it). Notify waits at most kCallTimeoutMs on the caller's thread; CloseNotification is
// sent without waiting. ActionInvoked is delivered on the GLib main context of the thread that
// made the service, and only from the owner of the service's name.
class VISDBusNotificationService : public VISNotificationServices {
 public:
  static constexpr int kCallTimeoutMs = 2000;

  // busAddress: the session bus to use; none takes DBUS_SESSION_BUS_ADDRESS, else
  // $XDG_RUNTIME_DIR/bus when it exists, else there is no bus.
  VISDBusNotificationService(const std::optional<std::string>& busAddress,
                             std::shared_ptr<VISLogging> log);
  ~VISDBusNotificationService() override;
  VISDBusNotificationService(const VISDBusNotificationService&) = delete;
  VISDBusNotificationService& operator=(const VISDBusNotificationService&) = delete;

  bool available() const override { return connection_ != nullptr; }
  [[nodiscard]] bool notify(const VISNotification& notification, uint32_t replacesId,
                            std::chrono::milliseconds displayTime, uint32_t* serverId,
                            VISError* error = nullptr) override;
  void close(uint32_t serverId) override;
  void setActionHandler(ActionHandler handler) override;

  // The service reports a click; public for the GDBus signal trampoline.
  void actionInvoked(uint32_t serverId, const std::string& actionKey);

 private:
  static std::optional<std::string> resolveBusAddress(const std::optional<std::string>& given);
  void connect(const std::optional<std::string>& busAddress);
  void logLine(const std::string& message) const;

  std::shared_ptr<VISLogging> log_;
  GDBusConnection* connection_ = nullptr;
  unsigned actionSubscription_ = 0;
  // Held while the handler runs, so that a replaced handler is never called afterwards.
  std::mutex handlerMutex_;
  ActionHandler actionHandler_;
};
