// The window server of a Linux desktop: the X server's windows (XWayland's too), then the held
// documents of the user's word.
#include <memory>

#include "foundation/VISHeldWindowSource.h"
#include "foundation/VISMergedWindowServer.h"
#include "foundation/linux/VISX11WindowSource.h"

std::shared_ptr<VISWindowServers> VISWindowServers::sharedInstance() {
  static const std::shared_ptr<VISWindowServers> instance = std::make_shared<VISMergedWindowServer>(
      std::vector<std::shared_ptr<VISWindowSources>>{std::make_shared<VISX11WindowSource>()},
      std::make_shared<VISHeldWindowSource>(), [] { return VISX11WindowSource::readOnePixel(); });
  return instance;
}
