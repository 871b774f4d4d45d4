// The window server of a Linux desktop: the X server's windows (XWayland's too), the native
// Wayland windows of the compositor's toplevel list, then the files held open of documents no
// window shows, then the held documents of the user's word.
#include <memory>

#include "foundation/VISApplicationWrapper.h"
#include "foundation/VISHeldWindowSource.h"
#include "foundation/VISMergedWindowServer.h"
#include "foundation/linux/VISOpenFileWindowSource.h"
#include "foundation/linux/VISWaylandWindowSource.h"
#include "foundation/linux/VISX11WindowSource.h"

namespace {

std::shared_ptr<VISWindowServers> makeWindowServer() {
  auto application = std::make_shared<VISApplicationWrapper>();
  auto x11 = std::make_shared<VISX11WindowSource>();
  auto wayland = std::make_shared<VISWaylandWindowSource>();
  // Files can tell of documents only where a display server runs the programs that open them.
  auto openFiles = std::make_shared<VISOpenFileWindowSource>(
      [application] { return application->jobsPath(); },
      [x11, wayland] { return x11->available() || wayland->compositorReachable(); });
  std::vector<std::shared_ptr<VISWindowSources>> sources{x11, wayland, openFiles};
  return std::make_shared<VISMergedWindowServer>(std::move(sources),
                                                 std::make_shared<VISHeldWindowSource>(),
                                                 [] { return VISX11WindowSource::readOnePixel(); });
}

}  // namespace

std::shared_ptr<VISWindowServers> VISWindowServers::sharedInstance() {
  static const std::shared_ptr<VISWindowServers> instance = makeWindowServer();
  return instance;
}
