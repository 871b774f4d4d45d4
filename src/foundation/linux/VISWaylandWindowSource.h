#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/VISWindowSources.h"

class VISWaylandToplevelList;

// The native Wayland windows of the compositor in WAYLAND_DISPLAY, from its toplevel list where
// it offers one. The connection is made on first use and made again, at most every 30 seconds,
// when the compositor went or WAYLAND_DISPLAY names another one.
class VISWaylandWindowSource : public VISWindowSources {
 public:
  VISWaylandWindowSource();
  ~VISWaylandWindowSource() override;

  std::vector<VISWindowInfo> windows(bool onScreenOnly,
                                     const std::vector<VISWindowInfo>& listedBefore) override;
  // The compositor offers a toplevel list.
  bool available() override;
  std::string description() const override;
  // A compositor answers in WAYLAND_DISPLAY, with a toplevel list or without.
  bool compositorReachable();

 private:
  std::shared_ptr<VISWaylandToplevelList> list();

  mutable std::mutex mutex_;
  std::shared_ptr<VISWaylandToplevelList> list_;
  std::string displayName_;
  std::chrono::steady_clock::time_point lastAttempt_{};
  bool attempted_ = false;
};
