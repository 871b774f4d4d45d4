#include "app/VISNotificationManager.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "foundation/VISLogging.h"
#include "foundation/VISSystemWrappers.h"

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kApplicationName = "Orvia Desktop Agent";

void onActionInvoked(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant* parameters, gpointer self) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) return;
  guint32 id = 0;
  const gchar* key = nullptr;
  g_variant_get(parameters, "(u&s)", &id, &key);
  static_cast<VISNotificationManager*>(self)->actionInvoked(id, key ? key : "");
}

std::string fallbackId(const char* kind) {
  return std::string("orvia-") + kind;
}

}  // namespace

VISNotificationManager::VISNotificationManager(std::shared_ptr<VISSystemWrappers> system,
                                               std::shared_ptr<VISMainThread> mainThread,
                                               std::shared_ptr<VISLogging> log,
                                               std::optional<std::string> busAddress)
    : system_(std::move(system)), mainThread_(std::move(mainThread)), log_(std::move(log)) {
  infoNotificationId_ = system_ ? system_->UUID() : fallbackId("information");
  warningNotificationId_ = system_ ? system_->UUID() : fallbackId("warning");
  permissionsNotificationId_ = system_ ? system_->UUID() : fallbackId("permission");
  connect(busAddress);
}

VISNotificationManager::~VISNotificationManager() {
  std::vector<VISMainThread::TimerId> timers;
  {
    std::lock_guard lock(mutex_);
    for (const auto& [identifier, shown] : shownByIdentifier_) timers.push_back(shown.closeTimer);
    for (VISMainThread::TimerId timer : pendingTimers_) timers.push_back(timer);
  }
  if (mainThread_) {
    for (VISMainThread::TimerId timer : timers) mainThread_->cancelTimer(timer);
  }
  if (connection_) {
    if (actionSubscription_) g_dbus_connection_signal_unsubscribe(connection_, actionSubscription_);
    g_object_unref(connection_);
  }
}

std::optional<std::string> VISNotificationManager::resolveBusAddress(
    const std::optional<std::string>& given) {
  if (given) return given->empty() ? std::nullopt : given;
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return std::string(address);
  // The per-user bus of a systemd session; GLib's own fallback would try to autolaunch a bus.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    std::string path = std::string(runtime) + "/bus";
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return "unix:path=" + path;
  }
  return std::nullopt;
}

void VISNotificationManager::connect(const std::optional<std::string>& busAddress) {
  std::optional<std::string> address = resolveBusAddress(busAddress);
  if (!address) {
    logLine("Notifications are not available: no session bus");
    return;
  }
  GError* error = nullptr;
  connection_ = g_dbus_connection_new_for_address_sync(
      address->c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  if (!connection_) {
    logLine(std::string("Notifications are not available: ") +
            (error ? error->message : "the session bus cannot be reached"));
    if (error) g_error_free(error);
    return;
  }
  // Losing the bus must not end the agent.
  g_dbus_connection_set_exit_on_close(connection_, FALSE);
  // Only the owner of the notification service may report clicks.
  actionSubscription_ = g_dbus_connection_signal_subscribe(
      connection_, kService, kInterface, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
      onActionInvoked, this, nullptr);
}

void VISNotificationManager::logLine(const std::string& message) const {
  if (log_) log_->writeLogEntry(message, 1);
}

std::chrono::milliseconds VISNotificationManager::displayTime(long type) {
  return type == VISNotificationTypeError ? kErrorDisplayTime : kShortDisplayTime;
}

std::optional<VISNotification> VISNotificationManager::createNotification(
    const std::optional<std::string>& text, const std::string& title, long type) const {
  if (!text) return std::nullopt;
  VISNotification notification;
  notification.informativeText = *text;
  notification.title = title;
  notification.type = type;
  switch (type) {
    case VISNotificationTypeInformation:
      notification.identifier = infoNotificationId_;
      break;
    case VISNotificationTypeWarning:
      notification.identifier = warningNotificationId_;
      break;
    case VISNotificationTypePermission:
      notification.identifier = permissionsNotificationId_;
      notification.actions = {"default", kApproveLabel};
      break;
    default:  // errors and unknown types stack
      break;
  }
  return notification;
}

void VISNotificationManager::show(const std::optional<std::string>& text, const std::string& title,
                                  long type) {
  std::optional<VISNotification> notification = createNotification(text, title, type);
  if (notification) show(*notification, type);
}

void VISNotificationManager::show(const VISNotification& notification, long type) {
  if (!connection_) return;
  // One Notify at a time, so that a second notification of a type always replaces the first.
  std::lock_guard serial(notifyMutex_);
  uint32_t replacesId = 0;
  if (notification.identifier) {
    std::lock_guard lock(mutex_);
    auto shown = shownByIdentifier_.find(*notification.identifier);
    if (shown != shownByIdentifier_.end()) replacesId = shown->second.serverId;
  }
  uint32_t serverId = 0;
  if (!notify(notification, replacesId, &serverId)) return;
  closeLater(notification.identifier, serverId, type);
}

bool VISNotificationManager::notify(const VISNotification& notification, uint32_t replacesId,
                                    uint32_t* serverId) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const std::string& action : notification.actions) {
    g_variant_builder_add(&actions, "s", action.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  GVariant* parameters =
      g_variant_new("(susssasa{sv}i)", kApplicationName, replacesId, "", notification.title.c_str(),
                    notification.informativeText.c_str(), &actions, &hints,
                    static_cast<gint32>(displayTime(notification.type).count()));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, kService, kPath, kInterface, "Notify", parameters, G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (!reply) {
    bool first = !serviceFailing_.exchange(true);
    if (first) {
      logLine(std::string("Notification dropped: ") +
              (error ? error->message : "no notification service"));
    }
    if (error) g_error_free(error);
    return false;
  }
  serviceFailing_ = false;
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  *serverId = id;
  return true;
}

void VISNotificationManager::closeLater(const std::optional<std::string>& identifier,
                                        uint32_t serverId, long type) {
  if (!mainThread_) {
    if (identifier) {
      std::lock_guard lock(mutex_);
      shownByIdentifier_[*identifier].serverId = serverId;
    }
    return;
  }
  VISMainThread::TimerId previous = 0;
  if (identifier) {
    std::lock_guard lock(mutex_);
    Shown& shown = shownByIdentifier_[*identifier];
    previous = shown.closeTimer;
    shown = Shown{serverId, 0};
  }
  // The replaced notification's removal would take the new one away early.
  if (previous) mainThread_->cancelTimer(previous);
  auto task = std::make_shared<VISMainThread::TimerId>(0);
  VISMainThread::TimerId timer = mainThread_->scheduleOnce(
      displayTime(type),
      [this, identifier, serverId, task] { removeShown(identifier, serverId, *task); });
  std::lock_guard lock(mutex_);
  *task = timer;
  if (identifier) {
    Shown& shown = shownByIdentifier_[*identifier];
    if (shown.serverId == serverId) shown.closeTimer = timer;
  } else {
    pendingTimers_.insert(timer);
  }
}

void VISNotificationManager::removeShown(const std::optional<std::string>& identifier,
                                         uint32_t serverId, VISMainThread::TimerId timer) {
  {
    std::lock_guard lock(mutex_);
    pendingTimers_.erase(timer);
    if (identifier) {
      auto shown = shownByIdentifier_.find(*identifier);
      if (shown != shownByIdentifier_.end() && shown->second.serverId == serverId) {
        shownByIdentifier_.erase(shown);
      }
    }
  }
  close(serverId);
}

void VISNotificationManager::close(uint32_t serverId) {
  if (!connection_ || serverId == 0) return;
  g_dbus_connection_call(connection_, kService, kPath, kInterface, "CloseNotification",
                         g_variant_new("(u)", serverId), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kCallTimeoutMs, nullptr, nullptr, nullptr);
}

void VISNotificationManager::setPermissionApprovalHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  permissionApprovalHandler_ = std::move(handler);
}

void VISNotificationManager::actionInvoked(uint32_t serverId, const std::string&) {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    auto shown = shownByIdentifier_.find(permissionsNotificationId_);
    if (shown == shownByIdentifier_.end() || shown->second.serverId != serverId) return;
    handler = permissionApprovalHandler_;
  }
  if (!handler) return;
  if (mainThread_) {
    mainThread_->post(handler);
  } else {
    handler();
  }
}
