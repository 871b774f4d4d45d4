#pragma once

#include <memory>
#include <mutex>

#include "foundation/VISWindowSources.h"

class VISX11Connection;
class VISX11WindowTracker;

// The windows of the X server in DISPLAY over the process's one X connection, kept from its
// events (an XWayland server's windows too). A new connection (DISPLAY names another server, or
// the server closed the old one) gets a new list. Without an X server there are none.
class VISX11WindowSource : public VISWindowSources {
 public:
  VISX11WindowSource();
  ~VISX11WindowSource() override;

  std::vector<VISWindowInfo> windows(bool onScreenOnly,
                                     const std::vector<VISWindowInfo>& listedBefore) override;
  // An X server that takes the agent as a client lets it read every window's title.
  bool available() override;
  std::string description() const override { return "X11 window titles"; }

  // X11 has no screen-capture permission: the pixel is read and has no other effect.
  static bool readOnePixel();

 private:
  std::shared_ptr<VISX11WindowTracker> tracker();

  std::mutex mutex_;
  std::shared_ptr<VISX11Connection> connection_;
  std::shared_ptr<VISX11WindowTracker> tracker_;
};
