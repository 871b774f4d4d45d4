#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/VISWindowInfo.h"

class VISHeldWindows;

// The desktop's window server: the list of windows with their titles and owners, whether the
// agent can see what is open at all, and the one-pixel capture that asks for a screen-capture
// permission where the platform has one. Callable from any thread.
class VISWindowServers {
 public:
  virtual ~VISWindowServers() = default;
  // The window server of this platform, made on first use (the platform's sources provide it).
  static std::shared_ptr<VISWindowServers> sharedInstance();

  // In stacking order; with onScreenOnly only windows on screen. Empty without a window server.
  virtual std::vector<VISWindowInfo> windows(bool onScreenOnly) = 0;
  // Whether some way of seeing open documents works on this desktop (an X server that takes the
  // agent as a client, a toplevel list, open files); then every window's title can be read,
  // whether or not any window exists yet.
  virtual bool acceptsClient() = 0;
  // The log line that names the kind of desktop session the agent runs in.
  virtual std::string sessionDescription() = 0;
  // Reads one pixel of the screen's top-left corner and throws it away; false when none can be.
  virtual bool readOnePixel() = 0;
  // The documents the user finishes by word, listed with the windows; none where the window
  // server has no such list.
  virtual std::shared_ptr<VISHeldWindows> heldWindows() { return nullptr; }
};
