#include "foundation/linux/VISWaylandWindowSource.h"

#include <cstdlib>

#include "foundation/linux/VISWaylandToplevelList.h"

namespace {

// A compositor that went is looked for again only after this long: connecting waits for its
// answer, and the ticks that ask for the list must not.
constexpr std::chrono::seconds kRetryAfter{30};

}  // namespace

VISWaylandWindowSource::VISWaylandWindowSource() = default;
VISWaylandWindowSource::~VISWaylandWindowSource() = default;

std::shared_ptr<VISWaylandToplevelList> VISWaylandWindowSource::list() {
  const char* variable = std::getenv("WAYLAND_DISPLAY");
  const std::string display = variable ? variable : "";
  std::lock_guard lock(mutex_);
  if (display.empty()) {
    list_.reset();
    attempted_ = false;
    return nullptr;
  }
  const bool sameDisplay = attempted_ && display == displayName_;
  if (sameDisplay && list_ && list_->connected()) return list_;
  const auto now = std::chrono::steady_clock::now();
  if (sameDisplay && now - lastAttempt_ < kRetryAfter) return list_;
  attempted_ = true;
  lastAttempt_ = now;
  displayName_ = display;
  list_.reset();
  list_ = std::make_shared<VISWaylandToplevelList>(display);
  return list_;
}

std::vector<VISWindowInfo> VISWaylandWindowSource::windows(bool onScreenOnly,
                                                           const std::vector<VISWindowInfo>&) {
  std::shared_ptr<VISWaylandToplevelList> list = this->list();
  return list ? list->windows(onScreenOnly) : std::vector<VISWindowInfo>{};
}

bool VISWaylandWindowSource::available() {
  std::shared_ptr<VISWaylandToplevelList> list = this->list();
  return list && list->listBound();
}

bool VISWaylandWindowSource::compositorReachable() {
  std::shared_ptr<VISWaylandToplevelList> list = this->list();
  return list && list->connected();
}

std::string VISWaylandWindowSource::description() const {
  std::lock_guard lock(mutex_);
  const std::string protocol = list_ ? list_->protocol() : std::string();
  return "Wayland toplevel titles" + (protocol.empty() ? std::string() : " (" + protocol + ")");
}
