#pragma once

#include <vector>

#include "foundation/VISWindowInfo.h"
#include "foundation/linux/VISX11Connection.h"

// The window list of an X server: the window manager's _NET_CLIENT_LIST when it keeps one,
// otherwise the root's top-level children. Every property is requested before any reply is
// read, so a call costs one round trip.
class VISX11WindowList {
 public:
  // With onScreenOnly only mapped (viewable) windows are listed.
  static std::vector<VISWindowInfo> windows(VISX11Connection& connection, bool onScreenOnly);
};
