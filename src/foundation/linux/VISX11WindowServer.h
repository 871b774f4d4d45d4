#pragma once

#include "foundation/VISWindowServers.h"

// The X server in DISPLAY over the process's one X connection. Without one (no DISPLAY, a
// Wayland session without X11) there are no windows and no titles of other programs.
class VISX11WindowServer : public VISWindowServers {
 public:
  std::vector<VISWindowInfo> windows(bool onScreenOnly) override;
  bool acceptsClient() override;
  std::string sessionDescription() override;
  // X11 has no screen-capture permission: the pixel is read and has no other effect.
  bool readOnePixel() override;
};
