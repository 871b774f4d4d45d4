// test-tray-host: a stand-in tray of the desktop for tests. It owns
// org.kde.StatusNotifierWatcher on the session bus and says a host is registered, so that a
// program's tray icon is offered over D-Bus (its menu as com.canonical.dbusmenu); then it reads
// and clicks that menu as a user would.
//
//   test-tray-host --log FILE            run the watcher until SIGTERM/SIGINT; prints READY
//   test-tray-host --labels              the menu of the last registered item, one line per
//                                        item: its labels from the top, joined by " > "
//   test-tray-host --tooltip             the item's tool tip
//   test-tray-host --click LABEL...      clicks the item reached through the labels (each a
//                                        prefix of the label at its level)
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// One program holds both ends of the exchange. With --log it runs a main loop whose callbacks
// share a Watcher, and registered items are kept in that process's memory. The other commands are
// separate processes that read the list back as a D-Bus property: connectToItem picks the last
// item and must come first, then findMenu and menuEntries fetch its menu, and walk flattens the
// tree into Entry values. printLabels and click both work from that flat list, so what one prints
// is what the other can reach.
constexpr const char* kName = "org.kde.StatusNotifierWatcher";
constexpr const char* kPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
// Limits each blocking client call, so a hung program makes the command fail instead of hanging
// the test.
constexpr int kCallTimeoutMs = 5000;

constexpr const char* kIntrospection = R"XML(
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" name="service" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" name="service" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)XML";

// Its address is the user data of the callbacks, so it has to outlive the main loop that
// runWatcher runs.
struct Watcher {
  std::ofstream log;
  GMainLoop* loop = nullptr;
  // Kept in order of registration, with duplicates; the client relies on the newest being last.
  std::vector<std::string> items;  // "bus-name" or "bus-name/object/path"
};

void onMethodCall(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                  const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation,
                  gpointer data) {
  Watcher& watcher = *static_cast<Watcher*>(data);
  const gchar* service = nullptr;
  // Both methods take a single string, so it can be read before the method is known.
  g_variant_get(parameters, "(&s)", &service);
  // With sender ":1.42", the argument "/org/x/Item" is stored as ":1.42/org/x/Item", while
  // "org.x.App" is stored as it is. connectToItem splits this form again.
  if (std::strcmp(method, "RegisterStatusNotifierItem") == 0) {
    // An object path alone names an item of the caller.
    std::string item = service[0] == '/' ? std::string(sender) + service : std::string(service);
    watcher.items.push_back(item);
    watcher.log << "registered " << item << "\n" << std::flush;
    g_dbus_connection_emit_signal(connection, nullptr, kPath, kName, "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", item.c_str()), nullptr);
  }
  // Answers both methods. Registering a host changes nothing, because the property already says
  // that one is present.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

// GDBus calls this for the Get requests that the client's property function sends, and takes over
// the floating value returned.
GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* property, GError**, gpointer data) {
  Watcher& watcher = *static_cast<Watcher*>(data);
  if (std::strcmp(property, "RegisteredStatusNotifierItems") == 0) {
    GVariantBuilder builder;
    // Giving the type up front lets an empty list end as a valid empty "as".
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& item : watcher.items) g_variant_builder_add(&builder, "s", item.c_str());
    return g_variant_builder_end(&builder);
  }
  if (std::strcmp(property, "IsStatusNotifierHostRegistered") == 0)
    return g_variant_new_boolean(TRUE);
  // Only ProtocolVersion is left here, since GDBus asks only for properties declared in the XML.
  return g_variant_new_int32(0);
}

void onBusAcquired(GDBusConnection* connection, const gchar*, gpointer data) {
  // The empty third slot is the property setter, which is not needed while the XML declares the
  // properties read-only.
  static const GDBusInterfaceVTable vtable = {onMethodCall, onGetProperty, nullptr, {}};
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  g_dbus_connection_register_object(connection, kPath, node->interfaces[0], &vtable, data, nullptr,
                                    nullptr);
  g_dbus_node_info_unref(node);
}

// The object was registered in onBusAcquired, before the name was requested, so programs can
// register items as soon as this is printed.
void onNameAcquired(GDBusConnection*, const gchar*, gpointer) {
  std::cout << "READY" << std::endl;
}

// A desktop session that runs its own watcher already holds the name, and then this ends the run.
void onNameLost(GDBusConnection* connection, const gchar*, gpointer data) {
  std::cerr << (connection ? "the watcher's name is owned by another program" : "no session bus")
            << std::endl;
  g_main_loop_quit(static_cast<Watcher*>(data)->loop);
}

gboolean onQuitSignal(gpointer data) {
  g_main_loop_quit(static_cast<Watcher*>(data)->loop);
  return G_SOURCE_REMOVE;
}

// Returns 1 if the log can't be opened, before anything is put on the bus. Otherwise it blocks
// until a signal or the loss of the name stops the loop.
int runWatcher(const char* logPath) {
  Watcher watcher;
  watcher.log.open(logPath, std::ios::app);
  if (!watcher.log) {
    std::cerr << "cannot open " << logPath << std::endl;
    return 1;
  }
  watcher.loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, onQuitSignal, &watcher);
  g_unix_signal_add(SIGINT, onQuitSignal, &watcher);
  guint owner = g_bus_own_name(G_BUS_TYPE_SESSION, kName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE,
                               onBusAcquired, onNameAcquired, onNameLost, &watcher, nullptr);
  g_main_loop_run(watcher.loop);
  g_bus_unown_name(owner);
  g_main_loop_unref(watcher.loop);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The client side: the last registered item and its menu

struct Client {
  GDBusConnection* bus = nullptr;
  // Holds the whole registered string for a moment in connectToItem, and only the bus name after
  // that.
  std::string service;
  // The conventional path, used when an item registered with a bus name alone.
  std::string itemPath = "/StatusNotifierItem";
  // Empty until findMenu has run; the menu calls need it.
  std::string menuPath;
};

// The caller owns the reply and must unref it. On failure the error is printed here and null is
// returned, so callers just give up. A replyType makes a reply of another type fail too, which
// lets callers unpack it without a check; null accepts any reply. Floating parameters are
// consumed.
GVariant* call(Client& client, const std::string& service, const std::string& path,
               const char* interface, const char* method, GVariant* parameters,
               const char* replyType) {
  GError* error = nullptr;
  GVariant* reply =
      g_dbus_connection_call_sync(client.bus, service.c_str(), path.c_str(), interface, method,
                                  parameters, replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
  if (!reply) {
    std::cerr << method << " on " << service << path << " failed: " << error->message << std::endl;
    g_error_free(error);
  }
  return reply;
}

GVariant* property(Client& client, const std::string& service, const std::string& path,
                   const char* interface, const char* name) {
  GVariant* reply = call(client, service, path, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", interface, name), "(v)");
  if (!reply) return nullptr;
  GVariant* value = nullptr;
  // Unpacks the variant and takes a new reference to its content, so the value outlives the reply
  // and the caller must unref it.
  g_variant_get(reply, "(v)", &value);
  g_variant_unref(reply);
  return value;
}

bool connectToItem(Client& client) {
  GError* error = nullptr;
  client.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!client.bus) {
    std::cerr << "no session bus: " << error->message << std::endl;
    return false;
  }
  GVariant* items = property(client, kName, kPath, kName, "RegisteredStatusNotifierItems");
  if (!items) return false;
  gsize count = 0;
  const gchar** names = g_variant_get_strv(items, &count);
  // Copied into the string before the array and the variant that owns the names are released.
  if (count > 0) client.service = names[count - 1];
  g_free(names);
  g_variant_unref(items);
  if (client.service.empty()) {
    std::cerr << "no item is registered" << std::endl;
    return false;
  }
  // ":1.42/org/x/Item" has its first slash at index 5, which gives the service ":1.42" and the
  // path "/org/x/Item". The path must be cut out first, because the next assignment shortens the
  // string it comes from.
  auto slash = client.service.find('/');
  if (slash != std::string::npos) {
    client.itemPath = client.service.substr(slash);
    client.service = client.service.substr(0, slash);
  }
  return true;
}

bool findMenu(Client& client) {
  GVariant* menu = property(client, client.service, client.itemPath, kItemInterface, "Menu");
  if (!menu) return false;
  client.menuPath = g_variant_get_string(menu, nullptr);
  g_variant_unref(menu);
  return true;
}

// One menu item in flat form. The labels run from the top level down to the item itself, and the
// id is what the Event call needs.
struct Entry {
  int id = 0;
  std::vector<std::string> labels;
  bool visible = true;
};

// Walks one layout item "(ia{sv}av)", collecting its visible labelled descendants.
void walk(GVariant* item, std::vector<std::string> path, std::vector<Entry>* out) {
  // The path is a copy for each call, so a label added here reaches this item's children but not
  // its siblings. The output list is shared, which puts parents before their children in menu
  // order.
  gint32 id = 0;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  g_variant_get(item, "(i@a{sv}@av)", &id, &properties, &children);
  // g_variant_lookup leaves these untouched if the property is absent, so an item counts as
  // visible unless it says otherwise, and one without a label, such as a separator, keeps a null
  // label.
  const gchar* label = nullptr;
  gboolean visible = TRUE;
  g_variant_lookup(properties, "label", "&s", &label);
  g_variant_lookup(properties, "visible", "b", &visible);
  // Id 0 is the root, which is no item of its own. A root holding File (1) with Quit (2) below it
  // gives {1, [File]} and {2, [File, Quit]}.
  if (id != 0 && label && visible) {
    path.push_back(label);
    out->push_back({id, path, true});
  }
  // A hidden or unlabelled item hides its whole subtree, but the root is always entered, or
  // nothing would be found.
  if (id == 0 || (label && visible)) {
    GVariantIter iter;
    GVariant* child = nullptr;
    g_variant_iter_init(&iter, children);
    while (g_variant_iter_next(&iter, "v", &child)) {
      walk(child, path, out);
      g_variant_unref(child);
    }
  }
  g_variant_unref(properties);
  g_variant_unref(children);
}

bool menuEntries(Client& client, std::vector<Entry>* entries) {
  if (!findMenu(client)) return false;
  const gchar* none[] = {nullptr};
  // Asks for the tree from the root 0, with -1 for unlimited depth and an empty name list for all
  // properties.
  GVariant* reply = call(client, client.service, client.menuPath, kMenuInterface, "GetLayout",
                         g_variant_new("(ii^as)", 0, -1, none), "(u(ia{sv}av))");
  if (!reply) return false;
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
  walk(root, {}, entries);
  g_variant_unref(root);
  g_variant_unref(reply);
  return true;
}

int printLabels() {
  Client client;
  std::vector<Entry> entries;
  if (!connectToItem(client) || !menuEntries(client, &entries)) return 1;
  for (const Entry& entry : entries) {
    std::string line;
    // Labels are joined as the program sent them, for example "File > Quit". An empty menu prints
    // nothing and still succeeds.
    for (const auto& label : entry.labels) line += (line.empty() ? "" : " > ") + label;
    std::cout << line << "\n";
  }
  return 0;
}

int printToolTip() {
  Client client;
  if (!connectToItem(client)) return 1;
  GVariant* tip = property(client, client.service, client.itemPath, kItemInterface, "ToolTip");
  if (!tip) return 1;
  const gchar *title = nullptr, *text = nullptr;
  GVariant* images = nullptr;
  const gchar* icon = nullptr;
  // The reply holds icon name, icon images, title and text, in that order. The strings are
  // borrowed from tip, so they are printed before it is released; images is a reference of its
  // own.
  g_variant_get(tip, "(&s@a(iiay)&s&s)", &icon, &images, &title, &text);
  // The text goes on a second line, which is left out when the text is empty.
  std::cout << title << (text && *text ? std::string("\n") + text : "") << "\n";
  g_variant_unref(images);
  g_variant_unref(tip);
  return 0;
}

// The depth must be equal and each wanted label must be a prefix at its level: "Fi", "Qu" matches
// File > Quit, but "Fi" alone matches only a top-level item. rfind with position 0 tests just the
// start of the label.
bool matches(const Entry& entry, const std::vector<std::string>& wanted) {
  if (entry.labels.size() != wanted.size()) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (entry.labels[i].rfind(wanted[i], 0) != 0) return false;
  }
  return true;
}

int click(const std::vector<std::string>& wanted) {
  Client client;
  std::vector<Entry> entries;
  if (!connectToItem(client) || !menuEntries(client, &entries)) return 1;
  // The first match in menu order is clicked, so with Open and Open Recent side by side, "Open"
  // takes whichever comes first.
  for (const Entry& entry : entries) {
    if (!matches(entry, wanted)) continue;
    GVariant* reply =
        call(client, client.service, client.menuPath, kMenuInterface, "Event",
             g_variant_new("(isvu)", entry.id, "clicked", g_variant_new_int32(0), 0u), nullptr);
    // The call waits for the program's answer, so 0 means that it has replied to the click.
    if (!reply) return 1;
    g_variant_unref(reply);
    return 0;
  }
  std::cerr << "no such menu item" << std::endl;
  return 1;
}

int usage() {
  std::cerr << "usage: test-tray-host --log FILE | --labels | --tooltip | --click LABEL...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--log") == 0) return runWatcher(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "--labels") == 0) return printLabels();
  if (argc == 2 && std::strcmp(argv[1], "--tooltip") == 0) return printToolTip();
  // At least one label is required; "--click" alone falls through to the usage text and status 2.
  if (argc >= 3 && std::strcmp(argv[1], "--click") == 0) {
    return click(std::vector<std::string>(argv + 2, argv + argc));
  }
  return usage();
}
