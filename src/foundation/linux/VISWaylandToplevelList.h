#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/VISWindowInfo.h"

struct wl_display;
struct wl_registry;
struct ext_foreign_toplevel_list_v1;
struct zwlr_foreign_toplevel_manager_v1;

// One connection to a Wayland compositor and its list of toplevel windows, where it offers one
// (ext_foreign_toplevel_list_v1, else wlroots' zwlr_foreign_toplevel_manager_v1): each window's
// title and app id, kept from the compositor's events by a thread of its own. The protocols name
// no process: a window's process is the user's newest process whose program the app id names,
// looked up once per window and app id (the agent's own process stands in when none is found).
class VISWaylandToplevelList {
 public:
  // Connects to `displayName` (WAYLAND_DISPLAY's form) and reads the list; a compositor that does
  // not answer within `timeoutMs` counts as none.
  explicit VISWaylandToplevelList(const std::string& displayName, int timeoutMs = 2000);
  ~VISWaylandToplevelList();
  VISWaylandToplevelList(const VISWaylandToplevelList&) = delete;
  VISWaylandToplevelList& operator=(const VISWaylandToplevelList&) = delete;

  // The compositor answered; false once the connection has failed.
  bool connected() const { return connected_ && !failed_; }
  // The compositor offers a toplevel list and it is bound.
  bool listBound() const { return connected() && (extList_ || wlrManager_); }
  // "ext_foreign_toplevel_list_v1", "zwlr_foreign_toplevel_manager_v1" or empty.
  const std::string& protocol() const { return protocol_; }
  std::vector<VISWindowInfo> windows(bool onScreenOnly) const;
  unsigned long changes() const;

  // What the listeners of the generated protocol code call.
  struct Toplevel;
  void announce(Toplevel* toplevel);
  void commit(Toplevel* toplevel);
  void close(Toplevel* toplevel);
  void global(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
  void listFinished();

 private:
  bool roundtrip(int timeoutMs);
  void run();
  void publish();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  ext_foreign_toplevel_list_v1* extList_ = nullptr;
  zwlr_foreign_toplevel_manager_v1* wlrManager_ = nullptr;
  uint32_t extName_ = 0, extVersion_ = 0, wlrName_ = 0, wlrVersion_ = 0;
  std::string protocol_;
  bool connected_ = false;
  long ownProcessId_;
  std::string ownName_;
  std::vector<std::pair<std::string, std::string>> clientEnvironment_;
  uint32_t nextNumber_ = 1;
  // Kept by the thread alone (and by the constructor before the thread starts).
  std::vector<std::unique_ptr<Toplevel>> toplevels_;

  mutable std::mutex mutex_;
  std::vector<VISWindowInfo> published_;
  unsigned long changes_ = 0;

  int wakeDescriptor_ = -1;
  std::atomic<bool> failed_{false};
  std::thread thread_;
};
