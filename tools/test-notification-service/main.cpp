// test-notification-service: owns org.freedesktop.Notifications on the session bus, answers
// Notify with ids (honouring replaces_id), handles CloseNotification, and emits ActionInvoked
// when asked through its control interface. Every call is appended as one JSON line to the file
// named on the command line.
//
//   test-notification-service --log FILE [--no-actions]
//                                               run the service until SIGTERM/SIGINT; with
//                                               --no-actions its capabilities lack "actions",
//                                               as a service that shows no buttons
//   test-notification-service --invoke ID KEY   ask the running service to emit ActionInvoked
//   test-notification-service --close ID        ask it to close ID as if the user dismissed it
#include <gio/gio.h>
#include <glib-unix.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// The service mode runs on one GLib main loop: main builds a Service on its stack and passes its
// address as user data to the bus and signal callbacks, which share its log, its map of shown
// notifications and its id counter. Both D-Bus interfaces end in onMethodCall, which logs and
// answers there or through handleNotify. Objects are registered when the bus is reached, before
// the name is requested, and READY comes after the name is granted. The other two modes are
// short-lived clients that make one blocking call to the running service through control.
constexpr const char* kName = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kControlInterface = "org.orvia.TestNotificationService";

// GDBus checks incoming calls against this XML before onMethodCall runs, so the g_variant_get
// formats in the handlers must match the argument types given here. Change both together.
constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" name="id" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" name="capabilities" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/><arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/><arg type="s" name="spec_version" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="org.orvia.TestNotificationService">
    <method name="InvokeAction">
      <arg type="u" name="id" direction="in"/><arg type="s" name="action_key" direction="in"/>
    </method>
    <method name="Dismiss"><arg type="u" name="id" direction="in"/></method>
  </interface>
</node>)XML";

struct Service {
  std::ofstream log;
  GMainLoop* loop = nullptr;
  // Borrowed from onBusAcquired, which sets it before any method call can arrive; emit depends on
  // it.
  GDBusConnection* connection = nullptr;
  std::map<guint32, std::string> shown;  // id -> summary
  // Starts at 1 because a replaces_id of 0 means that nothing is replaced.
  guint32 nextId = 1;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  // Only changes the answer to GetCapabilities; Notify logs the actions it is sent either way.
  bool actions = true;
};

// Takes the entry by value so that it can add the time, in milliseconds since the Service was
// built. The entry must be a JSON object, since a key is assigned into it. The steady clock keeps
// the differences between lines right when the wall clock is changed.
void record(Service& service, nlohmann::json entry) {
  entry["time_ms"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - service.start)
                         .count();
  // An indent of -1 keeps the entry on one line. Bytes that are not valid UTF-8 are replaced; with
  // the default handler dump would throw.
  service.log << entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  // Flushed per entry so that a test can read the log while the service is still running.
  service.log.flush();
}

// Writes each hint value as GVariant text without type prefixes, so a byte 2 becomes the string
// "0x02" and a string keeps its quotes. Starting from an object makes empty hints come out as {}
// and not null.
nlohmann::json hintsToJson(GVariant* hints) {
  nlohmann::json result = nlohmann::json::object();
  GVariantIter iter;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_iter_init(&iter, hints);
  while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
    gchar* text = g_variant_print(value, FALSE);
    result[key] = text;
    g_free(text);
    // The key is borrowed from the hints, but each value is a new reference that has to be dropped
    // in every round.
    g_variant_unref(value);
  }
  return result;
}

// A null destination broadcasts the signal to whoever subscribed. The floating parameters are
// consumed by the call, so callers don't unref them.
void emit(Service& service, const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(service.connection, nullptr, kPath, kName, signal, parameters,
                                nullptr);
}

void handleNotify(Service& service, GVariant* parameters, GDBusMethodInvocation* invocation) {
  const gchar *appName, *icon, *summary, *body;
  guint32 replacesId = 0;
  GVariant *actions, *hints;
  gint32 timeout = 0;
  // The "&s" strings point into parameters, which the invocation keeps alive, while the "@" values
  // are new references released below. This is why the reply, which gives up the invocation, comes
  // last.
  g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &appName, &replacesId, &icon, &summary, &body,
                &actions, &hints, &timeout);
  // An id is reused only while it is still shown. For example, a first Notify gets 1; a second
  // with replaces_id 1 gets 1 again and leaves nextId at 2; once 1 is closed, replaces_id 1 gets
  // 2.
  guint32 id = replacesId != 0 && service.shown.count(replacesId) ? replacesId : service.nextId++;
  service.shown[id] = summary;
  nlohmann::json actionList = nlohmann::json::array();
  gsize count = 0;
  const gchar** strings = g_variant_get_strv(actions, &count);
  for (gsize i = 0; i < count; ++i) actionList.push_back(strings[i]);
  // Only the array is allocated here; its strings belong to actions, so g_strfreev would be wrong.
  g_free(strings);
  record(service, {{"method", "Notify"},
                   {"app_name", appName},
                   {"replaces_id", replacesId},
                   {"app_icon", icon},
                   {"summary", summary},
                   {"body", body},
                   {"actions", actionList},
                   {"hints", hintsToJson(hints)},
                   {"expire_timeout", timeout},
                   {"id", id}});
  g_variant_unref(actions);
  g_variant_unref(hints);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
}

// Erasing first makes the signal go out at most once per shown notification: an id that is unknown
// or already closed erases nothing and emits nothing.
void closeShown(Service& service, guint32 id, guint32 reason) {
  if (service.shown.erase(id))
    emit(service, "NotificationClosed", g_variant_new("(uu)", id, reason));
}

// Serves both interfaces through one vtable. Each branch must finish the invocation exactly once,
// because a caller without an answer waits until its timeout. Log lines are written before the
// reply, so a test that has its answer can already find the line.
void onMethodCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar* interface,
                  const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                  gpointer data) {
  Service& service = *static_cast<Service*>(data);
  std::string name = method;
  if (name == "Notify") return handleNotify(service, parameters, invocation);
  if (name == "CloseNotification" || name == "Dismiss") {
    guint32 id = 0;
    g_variant_get(parameters, "(u)", &id);
    // Read before closeShown, which erases the id.
    bool known = service.shown.count(id) > 0;
    record(service, {{"method", name}, {"id", id}, {"known", known}, {"sender", sender}});
    // Reasons from the notification specification: 2 is dismissed by the user, 3 is closed by a
    // CloseNotification call. The signal is sent ahead of the reply.
    closeShown(service, id, name == "Dismiss" ? 2 : 3);
    return g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  if (name == "GetCapabilities") {
    record(service, {{"method", "GetCapabilities"}, {"actions", service.actions}});
    // The "^as" format reads up to the null pointer, so both arrays must end with one.
    const gchar* withActions[] = {"actions", "body", nullptr};
    const gchar* withoutActions[] = {"body", nullptr};
    return g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(^as)", service.actions ? withActions : withoutActions));
  }
  if (name == "GetServerInformation") {
    return g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(ssss)", "test-notification-service", "Orvia tests", "1.0", "1.2"));
  }
  if (name == "InvokeAction" && std::strcmp(interface, kControlInterface) == 0) {
    guint32 id = 0;
    const gchar* key = nullptr;
    g_variant_get(parameters, "(u&s)", &id, &key);
    record(service, {{"method", "InvokeAction"}, {"id", id}, {"action_key", key}});
    // The id is not looked up in shown, and the notification stays shown after its action.
    emit(service, "ActionInvoked", g_variant_new("(us)", id, key));
    return g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                        "Unknown method %s", method);
}

void onNameAcquired(GDBusConnection*, const gchar*, gpointer data) {
  Service& service = *static_cast<Service*>(data);
  // By now the objects are registered, so a test that waits for READY can call at once. std::endl
  // flushes the word even into a pipe.
  record(service, {{"event", "ready"}});
  std::cout << "READY" << std::endl;
}

// Also called when the name could not be had in the first place. A null connection means that the
// bus was not reached or went away.
void onNameLost(GDBusConnection* connection, const gchar*, gpointer data) {
  Service& service = *static_cast<Service*>(data);
  std::cerr << (connection ? "org.freedesktop.Notifications is owned by another program"
                           : "no session bus")
            << std::endl;
  record(service, {{"event", "name-lost"}});
  g_main_loop_quit(service.loop);
}

void onBusAcquired(GDBusConnection* connection, const gchar*, gpointer data) {
  Service& service = *static_cast<Service*>(data);
  service.connection = connection;
  static const GDBusInterfaceVTable vtable = {onMethodCall, nullptr, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // The interfaces array ends with a null pointer. Both interfaces go on the same path with the
  // same handler, and each registration holds its own reference to the interface description, so
  // the node can be released afterwards.
  for (int i = 0; node->interfaces[i]; ++i) {
    g_dbus_connection_register_object(connection, kPath, node->interfaces[i], &vtable, &service,
                                      nullptr, nullptr);
  }
  g_dbus_node_info_unref(node);
}

// GLib dispatches this from the main loop and not from inside the signal handler, so ordinary
// calls are allowed here.
gboolean onQuitSignal(gpointer data) {
  g_main_loop_quit(static_cast<Service*>(data)->loop);
  return G_SOURCE_REMOVE;
}

// Blocks for up to five seconds. The service emits its signal before it replies, so a 0 from here
// means that the request was handled, even if Dismiss named an unknown id and no signal was due.
int control(const char* method, GVariant* parameters) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::cerr << "no session bus: " << error->message << std::endl;
    return 1;
  }
  GVariant* reply =
      g_dbus_connection_call_sync(bus, kName, kPath, kControlInterface, method, parameters, nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    std::cerr << method << " failed: " << error->message << std::endl;
    return 1;
  }
  g_variant_unref(reply);
  g_object_unref(bus);
  return 0;
}

int usage() {
  std::cerr << "usage: test-notification-service --log FILE [--no-actions]\n"
               "       test-notification-service --invoke ID ACTION_KEY\n"
               "       test-notification-service --close ID\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--invoke") == 0) {
    // strtoul stops at the first character that is not a digit, so "7x" becomes 7 and plain words
    // become 0.
    return control(
        "InvokeAction",
        g_variant_new("(us)", static_cast<guint32>(std::strtoul(argv[2], nullptr, 10)), argv[3]));
  }
  if (argc == 3 && std::strcmp(argv[1], "--close") == 0) {
    return control("Dismiss",
                   g_variant_new("(u)", static_cast<guint32>(std::strtoul(argv[2], nullptr, 10))));
  }
  const bool noActions = argc == 4 && std::strcmp(argv[3], "--no-actions") == 0;
  // The argument count is tested first, so argv[1] is read only when it exists. This accepts
  // "--log FILE" with nothing after it or with exactly "--no-actions".
  if ((argc != 3 && !noActions) || std::strcmp(argv[1], "--log") != 0) return usage();
  Service service;
  service.actions = !noActions;
  // Opened for appending, so lines from earlier runs stay in the file.
  service.log.open(argv[2], std::ios::app);
  if (!service.log) {
    std::cerr << "cannot open " << argv[2] << std::endl;
    return 1;
  }
  service.loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, onQuitSignal, &service);
  g_unix_signal_add(SIGINT, onQuitSignal, &service);
  // Without queueing, a name that is already taken leads to onNameLost at once instead of a silent
  // wait. The callbacks run only inside the loop below.
  guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, kName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                               onBusAcquired, onNameAcquired, onNameLost, &service, nullptr);
  g_main_loop_run(service.loop);
  g_bus_unown_name(owner);
  g_main_loop_unref(service.loop);
  return 0;
}
