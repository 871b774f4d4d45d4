/*
 * Creates, names, maps and destroys windows on an X server over a connection of its own. The
 * constructor connects and picks the first screen; ok() has to be true before createWindow() or
 * root(), which use that screen. Requests are only queued by xcb, so call sync() before relying on
 * their effect from another connection.
 */
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace vistest {

// A client of the X server in DISPLAY (or the one named) that makes windows the way programs do.
class TestClient {
 public:
  // xcb_connect returns an object even on failure, so the destructor can disconnect in either
  // case; screen_ then stays null.
  explicit TestClient(const char* display = nullptr) : connection_(xcb_connect(display, nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  }
  ~TestClient() { xcb_disconnect(connection_); }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;
  bool ok() const { return screen_ != nullptr; }
  xcb_window_t root() const { return screen_->root; }

  // The id is chosen on the client side, so it is returned without waiting for the server. The
  // window stays hidden until map().
  xcb_window_t createWindow() {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    return window;
  }
  // The count is in units of the format, not bytes: a text of 5 bytes is format 8 with count 5, a
  // cardinal is format 32 with count 1.
  void setProperty(xcb_window_t window, const char* name, const char* type, uint8_t format,
                   const void* data, uint32_t count) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(name), atom(type), format,
                        count, data);
  }
  void setText(xcb_window_t window, const char* name, const char* type, const std::string& text) {
    setProperty(window, name, type, 8, text.data(), static_cast<uint32_t>(text.size()));
  }
  void setCardinal(xcb_window_t window, const char* name, uint32_t value) {
    setProperty(window, name, "CARDINAL", 32, &value, 1);
  }
  // Closes another client's connection, as a server reset or an xkill does.
  void killClientOwning(uint32_t resource) { xcb_kill_client(connection_, resource); }
  void map(xcb_window_t window) { xcb_map_window(connection_, window); }
  void unmap(xcb_window_t window) { xcb_unmap_window(connection_, window); }
  void destroy(xcb_window_t window) { xcb_destroy_window(connection_, window); }
  // The server handles one client's requests in order, so this reply means all earlier ones are
  // done.
  void sync() {
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }
  // The 0 asks the server to create a missing atom. Each call waits for a reply.
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return result;
  }

 private:
  xcb_connection_t* connection_;
  xcb_screen_t* screen_ = nullptr;
};

}  // namespace vistest
