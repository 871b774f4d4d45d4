#include "foundation/linux/VISDBusNotificationService.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <utility>

#include "foundation/VISLogging.h"
#include "foundation/VISPointerHelpers.h"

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
  static_cast<VISDBusNotificationService*>(self)->actionInvoked(id, key ? key : "");
}

GVariant* notifyParameters(const VISNotification& notification, uint32_t replacesId,
                           std::chrono::milliseconds displayTime) {
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  for (const std::string& action : notification.actions) {
    g_variant_builder_add(&actions, "s", action.c_str());
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  return g_variant_new("(susssasa{sv}i)", kApplicationName, replacesId, "",
                       notification.title.c_str(), notification.informativeText.c_str(), &actions,
                       &hints, static_cast<gint32>(displayTime.count()));
}

}  // namespace

std::shared_ptr<VISNotificationServices> VISNotificationServices::make(
    const std::optional<std::string>& busAddress, std::shared_ptr<VISLogging> log) {
  return std::make_shared<VISDBusNotificationService>(busAddress, std::move(log));
}

VISDBusNotificationService::VISDBusNotificationService(const std::optional<std::string>& busAddress,
                                                       std::shared_ptr<VISLogging> log)
    : log_(std::move(log)) {
  connect(busAddress);
}

VISDBusNotificationService::~VISDBusNotificationService() {
  if (!connection_) return;
  if (actionSubscription_) g_dbus_connection_signal_unsubscribe(connection_, actionSubscription_);
  g_object_unref(connection_);
}

std::optional<std::string> VISDBusNotificationService::resolveBusAddress(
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

void VISDBusNotificationService::connect(const std::optional<std::string>& busAddress) {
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

void VISDBusNotificationService::logLine(const std::string& message) const {
  if (log_) log_->writeLogEntry(message, 1);
}

bool VISDBusNotificationService::notify(const VISNotification& notification, uint32_t replacesId,
                                        std::chrono::milliseconds displayTime, uint32_t* serverId,
                                        VISError* error) {
  if (!connection_) {
    VISPointerHelpers::set(error, VISError::make(kService, 0, "no session bus"));
    return false;
  }
  GError* platformError = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(
      connection_, kService, kPath, kInterface, "Notify",
      notifyParameters(notification, replacesId, displayTime), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &platformError);
  if (!reply) {
    VISPointerHelpers::set(error, platformError
                                      ? VISError::make(g_quark_to_string(platformError->domain),
                                                       platformError->code, platformError->message)
                                      : VISError::make(kService, 0, "no notification service"));
    if (platformError) g_error_free(platformError);
    return false;
  }
  guint32 id = 0;
  g_variant_get(reply, "(u)", &id);
  g_variant_unref(reply);
  VISPointerHelpers::set(serverId, static_cast<uint32_t>(id));
  return true;
}

void VISDBusNotificationService::close(uint32_t serverId) {
  if (!connection_ || serverId == 0) return;
  g_dbus_connection_call(connection_, kService, kPath, kInterface, "CloseNotification",
                         g_variant_new("(u)", serverId), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kCallTimeoutMs, nullptr, nullptr, nullptr);
}

void VISDBusNotificationService::setActionHandler(ActionHandler handler) {
  std::lock_guard lock(handlerMutex_);
  actionHandler_ = std::move(handler);
}

void VISDBusNotificationService::actionInvoked(uint32_t serverId, const std::string& actionKey) {
  std::lock_guard lock(handlerMutex_);
  if (actionHandler_) actionHandler_(serverId, actionKey);
}
