#include "foundation/VISMergedWindowServer.h"

#include <cstdlib>
#include <set>
#include <string>

#include "foundation/VISHeldWindowSource.h"

VISMergedWindowServer::VISMergedWindowServer(std::vector<std::shared_ptr<VISWindowSources>> sources,
                                             std::shared_ptr<VISHeldWindowSource> held,
                                             std::function<bool()> readPixel)
    : sources_(std::move(sources)), held_(std::move(held)), readPixel_(std::move(readPixel)) {
  if (held_) {
    // The held source asks the others; it holds them, not this server, so nothing owns itself.
    held_->setOtherWindows([sources = sources_] { return merge(sources, false); });
  }
}

std::vector<VISWindowInfo> VISMergedWindowServer::merge(
    const std::vector<std::shared_ptr<VISWindowSources>>& sources, bool onScreenOnly) {
  std::vector<VISWindowInfo> merged;
  for (const auto& source : sources) {
    std::vector<VISWindowInfo> windows = source->windows(onScreenOnly, merged);
    if (windows.empty()) continue;
    if (merged.empty()) {
      merged = std::move(windows);
      continue;
    }
    std::set<std::string> earlierTitles;
    for (const VISWindowInfo& window : merged) {
      if (window.name && !window.name->empty()) earlierTitles.insert(*window.name);
    }
    for (VISWindowInfo& window : windows) {
      if (window.name && earlierTitles.count(*window.name)) continue;
      merged.push_back(std::move(window));
    }
  }
  return merged;
}

std::vector<VISWindowInfo> VISMergedWindowServer::windows(bool onScreenOnly) {
  std::vector<VISWindowInfo> merged = merge(sources_, onScreenOnly);
  if (held_) {
    for (VISWindowInfo& window : held_->windows(onScreenOnly, merged)) {
      merged.push_back(std::move(window));
    }
  }
  return merged;
}

bool VISMergedWindowServer::acceptsClient() {
  for (const auto& source : sources_) {
    if (source->available()) return true;
  }
  return false;
}

std::string VISMergedWindowServer::sessionDescription() {
  std::string seen;
  for (const auto& source : sources_) {
    if (!source->available()) continue;
    seen += (seen.empty() ? "" : ", ") + source->description();
  }
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string session = wayland && *wayland   ? "Linux desktop session on Wayland"
                        : display && *display ? "Linux desktop session on X11"
                                              : "Linux session without a display";
  if (seen.empty()) return session + " where no open document can be seen";
  return session + " with " + seen;
}

bool VISMergedWindowServer::readOnePixel() {
  return readPixel_ && readPixel_();
}

std::shared_ptr<VISHeldWindows> VISMergedWindowServer::heldWindows() {
  return held_;
}
