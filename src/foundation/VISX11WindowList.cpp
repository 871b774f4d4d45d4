#include "foundation/VISX11WindowList.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "foundation/VISProcessTable.h"
#include "foundation/VISUTF8StreamDecoder.h"

namespace {

constexpr uint32_t kLongestTitle = 4096;  // in 32-bit units, as X counts property lengths

struct ConnectionCloser {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionCloser>;

// The EWMH atoms of a connection; usable only when `ready`.
class Ewmh {
 public:
  explicit Ewmh(xcb_connection_t* connection) {
    xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(connection, &ewmh_);
    // The replies call frees the cookies, and on failure also what init allocated.
    ready_ = cookies && xcb_ewmh_init_atoms_replies(&ewmh_, cookies, nullptr);
  }
  Ewmh(const Ewmh&) = delete;
  Ewmh& operator=(const Ewmh&) = delete;
  ~Ewmh() {
    if (ready_) xcb_ewmh_connection_wipe(&ewmh_);
  }
  bool ready() const { return ready_; }
  xcb_ewmh_connection_t* get() { return &ewmh_; }

 private:
  xcb_ewmh_connection_t ewmh_{};
  bool ready_ = false;
};

xcb_window_t rootWindow(xcb_connection_t* connection, int screenNumber) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  return it.rem ? it.data->root : static_cast<xcb_window_t>(XCB_WINDOW_NONE);
}

std::vector<xcb_window_t> topLevelChildren(xcb_connection_t* connection, xcb_window_t root) {
  std::vector<xcb_window_t> windows;
  xcb_generic_error_t* error = nullptr;
  xcb_query_tree_reply_t* reply =
      xcb_query_tree_reply(connection, xcb_query_tree(connection, root), &error);
  free(error);
  if (!reply) return windows;
  const xcb_window_t* children = xcb_query_tree_children(reply);
  windows.assign(children, children + xcb_query_tree_children_length(reply));
  free(reply);
  return windows;
}

// The window manager's list of managed windows; none when no window manager keeps one.
std::optional<std::vector<xcb_window_t>> clientList(Ewmh& ewmh, int screenNumber) {
  if (!ewmh.ready()) return std::nullopt;
  xcb_ewmh_get_windows_reply_t clients;
  xcb_generic_error_t* error = nullptr;
  if (!xcb_ewmh_get_client_list_reply(
          ewmh.get(), xcb_ewmh_get_client_list(ewmh.get(), screenNumber), &clients, &error)) {
    free(error);
    return std::nullopt;
  }
  std::vector<xcb_window_t> windows(clients.windows, clients.windows + clients.windows_len);
  xcb_ewmh_get_windows_reply_wipe(&clients);
  return windows;
}

// WM_NAME is Latin-1 when its type is STRING; other encodings are taken as UTF-8.
std::string legacyTitle(const xcb_get_property_reply_t* reply) {
  const char* bytes = static_cast<const char*>(xcb_get_property_value(reply));
  const int length = xcb_get_property_value_length(reply);
  std::string raw(bytes, bytes + length);
  if (reply->type != XCB_ATOM_STRING) return VISUTF8StreamDecoder::decodeAll(raw);
  std::string text;
  for (unsigned char c : raw) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else {
      text += static_cast<char>(0xC0 | (c >> 6));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// The requests for one window, all sent before any reply is read.
struct WindowRequests {
  xcb_window_t window;
  xcb_get_window_attributes_cookie_t attributes;
  xcb_get_property_cookie_t legacyName;
  xcb_get_property_cookie_t name{};
  xcb_get_property_cookie_t pid{};
  xcb_get_property_cookie_t type{};
};

WindowRequests sendRequests(xcb_connection_t* connection, Ewmh& ewmh, xcb_window_t window) {
  WindowRequests requests{window, xcb_get_window_attributes(connection, window),
                          xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME,
                                           XCB_GET_PROPERTY_TYPE_ANY, 0, kLongestTitle)};
  if (ewmh.ready()) {
    requests.name = xcb_ewmh_get_wm_name(ewmh.get(), window);
    requests.pid = xcb_ewmh_get_wm_pid(ewmh.get(), window);
    requests.type = xcb_ewmh_get_wm_window_type(ewmh.get(), window);
  }
  return requests;
}

std::optional<std::string> readTitle(xcb_connection_t* connection, Ewmh& ewmh,
                                     const WindowRequests& requests) {
  std::optional<std::string> utf8Title;
  if (ewmh.ready()) {
    xcb_ewmh_get_utf8_strings_reply_t name;
    xcb_generic_error_t* error = nullptr;
    if (xcb_ewmh_get_wm_name_reply(ewmh.get(), requests.name, &name, &error)) {
      utf8Title = VISUTF8StreamDecoder::decodeAll(std::string(name.strings, name.strings_len));
      xcb_ewmh_get_utf8_strings_reply_wipe(&name);
    }
    free(error);
  }
  std::optional<std::string> legacy;
  xcb_generic_error_t* error = nullptr;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, requests.legacyName, &error);
  free(error);
  if (reply && reply->type != XCB_ATOM_NONE) legacy = legacyTitle(reply);
  free(reply);

  if (utf8Title && !utf8Title->empty()) return utf8Title;
  if (legacy) return legacy;
  return utf8Title;
}

long readPid(Ewmh& ewmh, const WindowRequests& requests) {
  if (!ewmh.ready()) return 0;
  uint32_t pid = 0;
  xcb_generic_error_t* error = nullptr;
  if (!xcb_ewmh_get_wm_pid_reply(ewmh.get(), requests.pid, &pid, &error)) pid = 0;
  free(error);
  return static_cast<long>(pid);
}

bool isDockOrDesktop(Ewmh& ewmh, const WindowRequests& requests) {
  if (!ewmh.ready()) return false;
  xcb_ewmh_get_atoms_reply_t types;
  xcb_generic_error_t* error = nullptr;
  bool dock = false;
  if (xcb_ewmh_get_wm_window_type_reply(ewmh.get(), requests.type, &types, &error)) {
    for (uint32_t i = 0; i < types.atoms_len; ++i) {
      const xcb_atom_t atom = types.atoms[i];
      if (atom == ewmh.get()->_NET_WM_WINDOW_TYPE_DOCK ||
          atom == ewmh.get()->_NET_WM_WINDOW_TYPE_DESKTOP) {
        dock = true;
      }
    }
    xcb_ewmh_get_atoms_reply_wipe(&types);
  }
  free(error);
  return dock;
}

// Collects one window's replies; none when the window was destroyed meanwhile (its replies
// are still read so that none is left behind on the connection).
std::optional<VISWindowInfo> collectReplies(xcb_connection_t* connection, Ewmh& ewmh,
                                            const WindowRequests& requests) {
  xcb_generic_error_t* error = nullptr;
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(connection, requests.attributes, &error);
  free(error);
  VISWindowInfo info;
  info.windowNumber = requests.window;
  info.name = readTitle(connection, ewmh, requests);
  info.ownerPID = readPid(ewmh, requests);
  const bool dock = isDockOrDesktop(ewmh, requests);
  if (!attributes) return std::nullopt;
  info.onScreen = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  free(attributes);
  info.ownerName = dock ? "Dock" : VISProcessTable::executableName(info.ownerPID);
  return info;
}

}  // namespace

std::vector<VISWindowInfo> VISX11WindowList::windows(bool onScreenOnly) {
  std::vector<VISWindowInfo> list;
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return list;
  int screenNumber = 0;
  Connection connection(xcb_connect(display, &screenNumber));
  if (!connection || xcb_connection_has_error(connection.get())) return list;
  const xcb_window_t root = rootWindow(connection.get(), screenNumber);
  if (root == XCB_WINDOW_NONE) return list;

  Ewmh ewmh(connection.get());
  // A window manager's list, even an empty one, holds; the root's children would show its
  // frames instead of the programs' windows.
  std::vector<xcb_window_t> windows;
  if (auto clients = clientList(ewmh, screenNumber)) {
    windows = std::move(*clients);
  } else {
    windows = topLevelChildren(connection.get(), root);
  }

  std::vector<WindowRequests> requests;
  requests.reserve(windows.size());
  for (xcb_window_t window : windows) {
    requests.push_back(sendRequests(connection.get(), ewmh, window));
  }
  for (const auto& request : requests) {
    std::optional<VISWindowInfo> info = collectReplies(connection.get(), ewmh, request);
    if (!info || (onScreenOnly && !info->onScreen)) continue;
    list.push_back(std::move(*info));
  }
  return list;
}

bool VISX11WindowList::serverReachable() {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return false;
  int screenNumber = 0;
  Connection connection(xcb_connect(display, &screenNumber));
  return connection && !xcb_connection_has_error(connection.get());
}
