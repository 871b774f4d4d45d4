#pragma once

#include <cstdint>
#include <vector>

#include "foundation/VISWindowInfo.h"

// The window list of the X server in DISPLAY: the window manager's _NET_CLIENT_LIST when it
// keeps one, otherwise the root's top-level children. Every property is requested before any
// reply is read, so a call costs one round trip. Without an X server (no DISPLAY, a Wayland
// session without X11) the list is empty.
class VISX11WindowList {
 public:
  // With onScreenOnly only mapped (viewable) windows are listed.
  static std::vector<VISWindowInfo> windows(bool onScreenOnly);
  // Whether the X server in DISPLAY accepts this process as a client: then every window's title
  // can be read, whether or not any window exists yet.
  static bool serverReachable();
};
