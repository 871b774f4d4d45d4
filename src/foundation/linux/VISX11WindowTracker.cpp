#include "foundation/linux/VISX11WindowTracker.h"

#include <xcb/xcb_ewmh.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "foundation/VISProcessTable.h"
#include "foundation/VISUTF8StreamDecoder.h"
#include "foundation/linux/VISX11Connection.h"

namespace {

constexpr uint32_t kLongestTitle = 4096;    // in 32-bit units, as X counts property lengths
constexpr uint32_t kLongestList = 1 << 16;  // windows in _NET_CLIENT_LIST
constexpr uint32_t kWatchedEvents =
    XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

// The reply of a property request, freed with it; none when the window is gone.
struct PropertyReply {
  xcb_get_property_reply_t* reply = nullptr;
  bool windowGone = false;
  ~PropertyReply() { free(reply); }
  bool present() const { return reply && reply->type != XCB_ATOM_NONE; }
  std::string bytes() const {
    const char* value = static_cast<const char*>(xcb_get_property_value(reply));
    return std::string(value, value + xcb_get_property_value_length(reply));
  }
};

void readProperty(xcb_connection_t* connection, xcb_get_property_cookie_t cookie,
                  PropertyReply* out) {
  xcb_generic_error_t* error = nullptr;
  out->reply = xcb_get_property_reply(connection, cookie, &error);
  if (error) out->windowGone = error->error_code == XCB_WINDOW;
  free(error);
}

xcb_get_property_cookie_t askProperty(xcb_connection_t* connection, xcb_window_t window,
                                      xcb_atom_t property, uint32_t length) {
  return xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, length);
}

// WM_NAME is Latin-1 when its type is STRING; other encodings are taken as UTF-8.
std::string legacyTitle(const PropertyReply& reply) {
  const std::string raw = reply.bytes();
  if (reply.reply->type != XCB_ATOM_STRING) return VISUTF8StreamDecoder::decodeAll(raw);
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

// _NET_WM_NAME when it is a non-empty UTF-8 text, else WM_NAME, else an empty _NET_WM_NAME.
std::optional<std::string> title(const PropertyReply& netName, xcb_atom_t utf8,
                                 const PropertyReply& legacyName) {
  std::optional<std::string> utf8Title;
  if (netName.present() && netName.reply->type == utf8 && netName.reply->format == 8) {
    utf8Title = VISUTF8StreamDecoder::decodeAll(netName.bytes());
  }
  if (utf8Title && !utf8Title->empty()) return utf8Title;
  if (legacyName.present()) return legacyTitle(legacyName);
  return utf8Title;
}

std::vector<uint32_t> cardinals(const PropertyReply& reply) {
  std::vector<uint32_t> values;
  if (!reply.present() || reply.reply->format != 32) return values;
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.reply));
  values.assign(data, data + xcb_get_property_value_length(reply.reply) / 4);
  return values;
}

}  // namespace

VISX11WindowTracker::VISX11WindowTracker(std::shared_ptr<VISX11Connection> connection)
    : connection_(std::move(connection)), xcb_(connection_->get()), root_(connection_->root()) {
  if (root_ == XCB_WINDOW_NONE) return;
  // From here on the events are this tracker's: nobody else may read them off the connection.
  connection_->takeEvents();
  // The stop wakes the thread with a message to a window of its own; a window manager leaves an
  // override-redirect window alone.
  wakeWindow_ = xcb_generate_id(xcb_);
  const uint32_t overrideRedirect = 1;
  xcb_create_window(xcb_, XCB_COPY_FROM_PARENT, wakeWindow_, root_, -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT,
                    &overrideRedirect);
  // The events are asked for before anything is read, so no change falls between the two.
  const uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(xcb_, root_, XCB_CW_EVENT_MASK, &rootEvents);
  clientList_ = readClientList();
  rootChildren_ = readRootChildren();
  refresh();
  publish();
  thread_ = std::thread([this] { run(); });
}

VISX11WindowTracker::~VISX11WindowTracker() {
  if (root_ == XCB_WINDOW_NONE) return;
  stopping_ = true;
  if (!failed_) {
    xcb_client_message_event_t wake{};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = wakeWindow_;
    wake.type = XCB_ATOM_NOTICE;
    // With no event mask the server sends the message to the window's creator: this connection.
    xcb_send_event(xcb_, 0, wakeWindow_, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&wake));
    xcb_flush(xcb_);
  }
  if (thread_.joinable()) thread_.join();
  // The connection may serve others for a while yet: it asks for no more events.
  const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
  xcb_change_window_attributes(xcb_, root_, XCB_CW_EVENT_MASK, &none);
  for (const auto& [window, record] : records_) {
    xcb_change_window_attributes(xcb_, window, XCB_CW_EVENT_MASK, &none);
  }
  xcb_destroy_window(xcb_, wakeWindow_);
  xcb_flush(xcb_);
  connection_->releaseEvents();
}

std::vector<VISWindowInfo> VISX11WindowTracker::windows(bool onScreenOnly) const {
  std::lock_guard lock(mutex_);
  if (!onScreenOnly) return published_;
  std::vector<VISWindowInfo> shown;
  for (const VISWindowInfo& info : published_) {
    if (info.onScreen) shown.push_back(info);
  }
  return shown;
}

unsigned long VISX11WindowTracker::changes() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

void VISX11WindowTracker::run() {
  while (!stopping_) {
    xcb_generic_event_t* event = xcb_wait_for_event(xcb_);
    if (!event) break;
    // Everything that has arrived is taken in before anything is asked again.
    do {
      handle(event);
      free(event);
    } while ((event = xcb_poll_for_event(xcb_)));
    if (stopping_) break;
    refresh();
  }
  if (xcb_connection_has_error(xcb_)) failed_ = true;
}

void VISX11WindowTracker::handle(const xcb_generic_event_t* event) {
  xcb_ewmh_connection_t* ewmh = connection_->ewmh();
  switch (event->response_type & ~0x80) {
    case XCB_PROPERTY_NOTIFY: {
      const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
      if (property->window == root_) {
        if (ewmh && property->atom == ewmh->_NET_CLIENT_LIST) clientListDirty_ = true;
        return;
      }
      if (!records_.count(property->window)) return;
      unsigned flag = 0;
      if (property->atom == XCB_ATOM_WM_NAME) flag = kTitle;
      if (ewmh && property->atom == ewmh->_NET_WM_NAME) flag = kTitle;
      if (ewmh && property->atom == ewmh->_NET_WM_PID) flag = kPid;
      if (ewmh && property->atom == ewmh->_NET_WM_WINDOW_TYPE) flag = kType;
      if (flag) dirty_[property->window] |= flag;
      return;
    }
    case XCB_CREATE_NOTIFY: {
      const auto* create = reinterpret_cast<const xcb_create_notify_event_t*>(event);
      if (create->parent == root_ && create->window != wakeWindow_ &&
          std::find(rootChildren_.begin(), rootChildren_.end(), create->window) ==
              rootChildren_.end()) {
        rootChildren_.push_back(create->window);
      }
      return;
    }
    case XCB_DESTROY_NOTIFY: {
      const xcb_window_t window =
          reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
      std::erase(rootChildren_, window);
      // The window manager takes it out of its list soon; it is not asked about meanwhile.
      if (clientList_) std::erase(*clientList_, window);
      if (records_.erase(window)) changed_ = true;
      dirty_.erase(window);
      return;
    }
    case XCB_REPARENT_NOTIFY: {
      const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
      if (reparent->parent == root_) {
        if (std::find(rootChildren_.begin(), rootChildren_.end(), reparent->window) ==
            rootChildren_.end()) {
          rootChildren_.push_back(reparent->window);
        }
      } else if (reparent->event == root_) {
        std::erase(rootChildren_, reparent->window);
      }
      return;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY: {
      const bool mapped = (event->response_type & ~0x80) == XCB_MAP_NOTIFY;
      const xcb_window_t window =
          mapped ? reinterpret_cast<const xcb_map_notify_event_t*>(event)->window
                 : reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window;
      auto found = records_.find(window);
      if (found != records_.end() && found->second.mapped != mapped) {
        found->second.mapped = mapped;
        changed_ = true;
      }
      return;
    }
    default:
      // Errors of requests nobody waits for (a window gone before it was watched), the wake-up
      // message and the events of other properties need nothing.
      return;
  }
}

void VISX11WindowTracker::refresh() {
  if (clientListDirty_) {
    clientList_ = readClientList();
    clientListDirty_ = false;
  }
  const std::vector<xcb_window_t>& list = listed();
  const std::set<xcb_window_t> inList(list.begin(), list.end());
  for (auto it = records_.begin(); it != records_.end();) {
    if (inList.count(it->first)) {
      ++it;
      continue;
    }
    const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(xcb_, it->first, XCB_CW_EVENT_MASK, &none);
    dirty_.erase(it->first);
    it = records_.erase(it);
    changed_ = true;
  }
  for (xcb_window_t window : list) {
    if (records_.count(window) || window == wakeWindow_) continue;
    auto& flags = dirty_[window];
    if (!(flags & kAll)) watch(window);
    flags |= kAll;
  }
  if (!dirty_.empty()) {
    readWindows(dirty_);
    dirty_.clear();
  }
  if (changed_) publish();
}

std::optional<std::vector<xcb_window_t>> VISX11WindowTracker::readClientList() {
  xcb_ewmh_connection_t* ewmh = connection_->ewmh();
  if (!ewmh) return std::nullopt;
  PropertyReply reply;
  readProperty(xcb_, askProperty(xcb_, root_, ewmh->_NET_CLIENT_LIST, kLongestList), &reply);
  // A window manager's list, even an empty one, holds; without one the root's children do.
  if (!reply.present() || reply.reply->type != XCB_ATOM_WINDOW) return std::nullopt;
  std::vector<uint32_t> values = cardinals(reply);
  return std::vector<xcb_window_t>(values.begin(), values.end());
}

std::vector<xcb_window_t> VISX11WindowTracker::readRootChildren() {
  std::vector<xcb_window_t> windows;
  xcb_generic_error_t* error = nullptr;
  xcb_query_tree_reply_t* reply = xcb_query_tree_reply(xcb_, xcb_query_tree(xcb_, root_), &error);
  free(error);
  if (!reply) return windows;
  const xcb_window_t* children = xcb_query_tree_children(reply);
  for (int i = 0; i < xcb_query_tree_children_length(reply); ++i) {
    if (children[i] != wakeWindow_) windows.push_back(children[i]);
  }
  free(reply);
  return windows;
}

void VISX11WindowTracker::watch(xcb_window_t window) {
  xcb_change_window_attributes(xcb_, window, XCB_CW_EVENT_MASK, &kWatchedEvents);
}

// Every request is sent before any reply is read: one round trip for all the windows.
void VISX11WindowTracker::readWindows(const std::map<xcb_window_t, unsigned>& which) {
  xcb_ewmh_connection_t* ewmh = connection_->ewmh();
  struct Requests {
    xcb_window_t window;
    unsigned flags;
    xcb_get_window_attributes_cookie_t attributes{};
    xcb_get_property_cookie_t legacyName{}, netName{}, pid{}, type{};
  };
  std::vector<Requests> requests;
  requests.reserve(which.size());
  for (const auto& [window, dirty] : which) {
    Requests r{window, dirty & kAll ? (kTitle | kPid | kType | kAll) : dirty};
    if (r.flags & kAll) r.attributes = xcb_get_window_attributes(xcb_, window);
    if (r.flags & kTitle) {
      r.legacyName = askProperty(xcb_, window, XCB_ATOM_WM_NAME, kLongestTitle);
      if (ewmh) r.netName = askProperty(xcb_, window, ewmh->_NET_WM_NAME, kLongestTitle);
    }
    if ((r.flags & kPid) && ewmh) r.pid = askProperty(xcb_, window, ewmh->_NET_WM_PID, 1);
    if ((r.flags & kType) && ewmh) {
      r.type = askProperty(xcb_, window, ewmh->_NET_WM_WINDOW_TYPE, 64);
    }
    requests.push_back(r);
  }
  for (const Requests& r : requests) {
    // Every reply is collected, even those of a window that is gone, so none is left behind.
    bool gone = false;
    std::optional<bool> mapped;
    if (r.flags & kAll) {
      xcb_generic_error_t* error = nullptr;
      xcb_get_window_attributes_reply_t* attributes =
          xcb_get_window_attributes_reply(xcb_, r.attributes, &error);
      free(error);
      if (attributes) mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      gone = !attributes;
      free(attributes);
    }
    PropertyReply legacyName, netName, pid, type;
    if (r.flags & kTitle) {
      readProperty(xcb_, r.legacyName, &legacyName);
      if (ewmh) readProperty(xcb_, r.netName, &netName);
      gone = gone || legacyName.windowGone;
    }
    if ((r.flags & kPid) && ewmh) {
      readProperty(xcb_, r.pid, &pid);
      gone = gone || pid.windowGone;
    }
    if ((r.flags & kType) && ewmh) {
      readProperty(xcb_, r.type, &type);
      gone = gone || type.windowGone;
    }
    if (gone) {
      if (records_.erase(r.window)) changed_ = true;
      continue;
    }
    Record& record = records_[r.window];
    if (mapped) record.mapped = *mapped;
    if (r.flags & kTitle) record.title = title(netName, ewmh ? ewmh->UTF8_STRING : 0, legacyName);
    bool ownerChanged = r.flags & kAll;
    if ((r.flags & kPid) && ewmh) {
      std::vector<uint32_t> values = cardinals(pid);
      const long newPid = values.empty() ? 0 : static_cast<long>(values.front());
      ownerChanged = ownerChanged || newPid != record.pid;
      record.pid = newPid;
    }
    if ((r.flags & kType) && ewmh) {
      bool dock = false;
      for (uint32_t atom : cardinals(type)) {
        if (atom == ewmh->_NET_WM_WINDOW_TYPE_DOCK || atom == ewmh->_NET_WM_WINDOW_TYPE_DESKTOP) {
          dock = true;
        }
      }
      ownerChanged = ownerChanged || dock != record.dock;
      record.dock = dock;
    }
    // A window's program is looked up when the window is first seen or names another process.
    if (ownerChanged) {
      record.ownerName = record.dock ? "Dock" : VISProcessTable::executableName(record.pid);
    }
    changed_ = true;
  }
}

void VISX11WindowTracker::publish() {
  std::vector<VISWindowInfo> list;
  for (xcb_window_t window : listed()) {
    auto found = records_.find(window);
    if (found == records_.end()) continue;
    VISWindowInfo info;
    info.windowNumber = window;
    info.ownerPID = found->second.pid;
    info.ownerName = found->second.ownerName;
    info.name = found->second.title;
    info.onScreen = found->second.mapped;
    list.push_back(std::move(info));
  }
  std::lock_guard lock(mutex_);
  published_ = std::move(list);
  ++changes_;
  changed_ = false;
}

const std::vector<xcb_window_t>& VISX11WindowTracker::listed() const {
  return clientList_ ? *clientList_ : rootChildren_;
}
