#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/VISWindowInfo.h"

class VISX11Connection;

// The window list of one X connection, kept from the server's events: the window manager's
// _NET_CLIENT_LIST while it keeps one, otherwise the root's top-level children, each with its
// title, owner and map state. A thread of its own waits for PropertyNotify and structure events
// and asks again only for what an event says has changed (its program is looked up when its
// _NET_WM_PID is first read or changes), so reading the list sends no request and costs no
// system call. The list follows the server within the moment an event takes to arrive.
class VISX11WindowTracker {
 public:
  // Reads the whole list once before it returns; the events keep it from then on.
  explicit VISX11WindowTracker(std::shared_ptr<VISX11Connection> connection);
  ~VISX11WindowTracker();
  VISX11WindowTracker(const VISX11WindowTracker&) = delete;
  VISX11WindowTracker& operator=(const VISX11WindowTracker&) = delete;

  // The windows in the order of the list; with onScreenOnly only mapped ones.
  std::vector<VISWindowInfo> windows(bool onScreenOnly) const;
  // False once the connection has failed (the server went or closed it).
  bool running() const { return !failed_; }
  // How many times the list has changed; tests wait on it.
  unsigned long changes() const;

 private:
  struct Record {
    std::optional<std::string> title;
    long pid = 0;
    std::string ownerName;
    bool dock = false;
    bool mapped = false;
  };
  // What an event says must be read again.
  enum Dirty : unsigned { kTitle = 1, kPid = 2, kType = 4, kAll = 8 };

  void run();
  void handle(const xcb_generic_event_t* event);
  void refresh();
  std::optional<std::vector<xcb_window_t>> readClientList();
  std::vector<xcb_window_t> readRootChildren();
  void readWindows(const std::map<xcb_window_t, unsigned>& which);
  void publish();
  void watch(xcb_window_t window);
  void forget(xcb_window_t window);
  const std::vector<xcb_window_t>& listed() const;

  std::shared_ptr<VISX11Connection> connection_;
  xcb_connection_t* xcb_;
  xcb_window_t root_;
  xcb_window_t wakeWindow_ = XCB_WINDOW_NONE;
  xcb_atom_t wakeAtom_ = XCB_ATOM_NONE;

  // Kept by the thread alone (and by the constructor before the thread starts).
  std::vector<xcb_window_t> rootChildren_;
  std::optional<std::vector<xcb_window_t>> clientList_;
  bool clientListDirty_ = false;
  std::map<xcb_window_t, Record> records_;
  std::map<xcb_window_t, unsigned> dirty_;
  bool changed_ = false;

  mutable std::mutex mutex_;
  std::vector<VISWindowInfo> published_;
  unsigned long changes_ = 0;

  std::atomic<bool> stopping_{false};
  std::atomic<bool> failed_{false};
  std::thread thread_;
};
