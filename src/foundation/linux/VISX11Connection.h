#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <memory>
#include <mutex>
#include <string>

// The process's one connection to the X server named by DISPLAY. It is opened on first use and
// opened again when DISPLAY names another server or the server has closed it; whoever holds a
// connection keeps it open until done, even while the next one is being opened. xcb itself lets
// any thread send requests and wait for replies on it.
class VISX11Connection {
 public:
  // None without an X server (no DISPLAY, a Wayland session without X11, a server that refuses).
  static std::shared_ptr<VISX11Connection> shared();
  // A connection of its own to the named server, not the shared one; none when refused.
  static std::shared_ptr<VISX11Connection> open(const std::string& displayName);

  VISX11Connection(const VISX11Connection&) = delete;
  VISX11Connection& operator=(const VISX11Connection&) = delete;
  ~VISX11Connection();

  xcb_connection_t* get() const { return connection_; }
  const std::string& displayName() const { return displayName_; }
  int screenNumber() const { return screenNumber_; }
  // XCB_WINDOW_NONE when the server has no such screen.
  xcb_window_t root() const { return root_; }
  // The EWMH atoms, interned once per connection; null when they could not be.
  xcb_ewmh_connection_t* ewmh() { return ewmhReady_ ? &ewmh_ : nullptr; }

  // While a reader has taken the events (the window tracker), shared() leaves them on the
  // connection for it; otherwise it throws away what the server sends unasked.
  void takeEvents();
  void releaseEvents();

 private:
  VISX11Connection(xcb_connection_t* connection, std::string displayName, int screenNumber);
  bool usableFor(const std::string& displayName) const;
  void discardEvents() const;

  xcb_connection_t* connection_;
  std::string displayName_;
  int screenNumber_;
  xcb_window_t root_ = XCB_WINDOW_NONE;
  xcb_ewmh_connection_t ewmh_{};
  bool ewmhReady_ = false;
  mutable std::mutex eventsMutex_;
  bool eventsTaken_ = false;
};
