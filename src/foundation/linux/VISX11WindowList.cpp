#include "foundation/linux/VISX11WindowList.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/VISProcessTable.h"
#include "foundation/VISUTF8StreamDecoder.h"

namespace {

constexpr uint32_t kLongestTitle = 4096;  // in 32-bit units, as X counts property lengths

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
std::optional<std::vector<xcb_window_t>> clientList(xcb_ewmh_connection_t* ewmh, int screenNumber) {
  if (!ewmh) return std::nullopt;
  xcb_ewmh_get_windows_reply_t clients;
  xcb_generic_error_t* error = nullptr;
  if (!xcb_ewmh_get_client_list_reply(ewmh, xcb_ewmh_get_client_list(ewmh, screenNumber), &clients,
                                      &error)) {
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

WindowRequests sendRequests(xcb_connection_t* connection, xcb_ewmh_connection_t* ewmh,
                            xcb_window_t window) {
  WindowRequests requests{window, xcb_get_window_attributes(connection, window),
                          xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME,
                                           XCB_GET_PROPERTY_TYPE_ANY, 0, kLongestTitle)};
  if (ewmh) {
    requests.name = xcb_ewmh_get_wm_name(ewmh, window);
    requests.pid = xcb_ewmh_get_wm_pid(ewmh, window);
    requests.type = xcb_ewmh_get_wm_window_type(ewmh, window);
  }
  return requests;
}

std::optional<std::string> readTitle(xcb_connection_t* connection, xcb_ewmh_connection_t* ewmh,
                                     const WindowRequests& requests) {
  std::optional<std::string> utf8Title;
  if (ewmh) {
    xcb_ewmh_get_utf8_strings_reply_t name;
    xcb_generic_error_t* error = nullptr;
    if (xcb_ewmh_get_wm_name_reply(ewmh, requests.name, &name, &error)) {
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

long readPid(xcb_ewmh_connection_t* ewmh, const WindowRequests& requests) {
  if (!ewmh) return 0;
  uint32_t pid = 0;
  xcb_generic_error_t* error = nullptr;
  if (!xcb_ewmh_get_wm_pid_reply(ewmh, requests.pid, &pid, &error)) pid = 0;
  free(error);
  return static_cast<long>(pid);
}

bool isDockOrDesktop(xcb_ewmh_connection_t* ewmh, const WindowRequests& requests) {
  if (!ewmh) return false;
  xcb_ewmh_get_atoms_reply_t types;
  xcb_generic_error_t* error = nullptr;
  bool dock = false;
  if (xcb_ewmh_get_wm_window_type_reply(ewmh, requests.type, &types, &error)) {
    for (uint32_t i = 0; i < types.atoms_len; ++i) {
      const xcb_atom_t atom = types.atoms[i];
      if (atom == ewmh->_NET_WM_WINDOW_TYPE_DOCK || atom == ewmh->_NET_WM_WINDOW_TYPE_DESKTOP) {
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
std::optional<VISWindowInfo> collectReplies(xcb_connection_t* connection,
                                            xcb_ewmh_connection_t* ewmh,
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

std::vector<VISWindowInfo> VISX11WindowList::windows(VISX11Connection& connection,
                                                     bool onScreenOnly) {
  std::vector<VISWindowInfo> list;
  if (connection.root() == XCB_WINDOW_NONE) return list;
  xcb_ewmh_connection_t* ewmh = connection.ewmh();
  // A window manager's list, even an empty one, holds; the root's children would show its
  // frames instead of the programs' windows.
  std::vector<xcb_window_t> windows;
  if (auto clients = clientList(ewmh, connection.screenNumber())) {
    windows = std::move(*clients);
  } else {
    windows = topLevelChildren(connection.get(), connection.root());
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
