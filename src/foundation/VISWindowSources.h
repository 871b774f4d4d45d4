#pragma once

#include <string>
#include <vector>

#include "foundation/VISWindowInfo.h"

// One way of seeing what is open on this desktop, listed as windows with a title and an owner:
// an X server's windows, a compositor's toplevel list, files held open, the user's word. The
// window server merges the sources in a fixed order and hands each one what the sources before
// it list, so that a source of last resort can stay out of the way of a real window. A source
// that cannot work on this desktop lists nothing. Callable from any thread.
class VISWindowSources {
 public:
  virtual ~VISWindowSources() = default;
  // With onScreenOnly only windows on screen. `listedBefore` holds the earlier sources' windows.
  virtual std::vector<VISWindowInfo> windows(bool onScreenOnly,
                                             const std::vector<VISWindowInfo>& listedBefore) = 0;
  // Whether the source can see anything here (an X server that takes the agent, a toplevel list
  // the compositor offers, a readable /proc).
  virtual bool available() = 0;
  // What the source reads, for the log ("X11 window titles").
  virtual std::string description() const = 0;
};
