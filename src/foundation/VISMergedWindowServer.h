#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "foundation/VISWindowServers.h"
#include "foundation/VISWindowSources.h"

class VISHeldWindowSource;

// One window list made of several sources, asked in order; the held documents come last. A
// title that an earlier source already listed is not listed again by a later one (an XWayland
// window is seen both through X11 and in the compositor's toplevel list).
class VISMergedWindowServer : public VISWindowServers {
 public:
  // `readPixel` is the platform's one-pixel capture (empty: none). `held` may be null.
  VISMergedWindowServer(std::vector<std::shared_ptr<VISWindowSources>> sources,
                        std::shared_ptr<VISHeldWindowSource> held,
                        std::function<bool()> readPixel = {});

  std::vector<VISWindowInfo> windows(bool onScreenOnly) override;
  // True when one of the sources can work (the held documents alone do not count).
  bool acceptsClient() override;
  std::string sessionDescription() override;
  bool readOnePixel() override;
  std::shared_ptr<VISHeldWindows> heldWindows() override;

 private:
  static std::vector<VISWindowInfo> merge(
      const std::vector<std::shared_ptr<VISWindowSources>>& sources, bool onScreenOnly);

  const std::vector<std::shared_ptr<VISWindowSources>> sources_;
  const std::shared_ptr<VISHeldWindowSource> held_;
  const std::function<bool()> readPixel_;
};
