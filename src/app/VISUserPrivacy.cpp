#include "app/VISUserPrivacy.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISSystemWrappers.h"
#include "foundation/VISWindowServers.h"

namespace {

constexpr const char* kDockName = "Dock";

}  // namespace

VISUserPrivacy::VISUserPrivacy(std::shared_ptr<VISNotificationManagers> notifier,
                               std::function<void()> showMainWindow,
                               std::shared_ptr<VISSystemWrappers> system,
                               std::shared_ptr<VISLogging> log, long ownProcessId,
                               std::function<bool()> windowServerReachable)
    : notifier_(std::move(notifier)),
      showMainWindow_(std::move(showMainWindow)),
      system_(std::move(system)),
      log_(std::move(log)),
      ownProcessId_(ownProcessId ? ownProcessId : static_cast<long>(getpid())),
      windowServerReachable_(windowServerReachable ? std::move(windowServerReachable) : [] {
        return VISWindowServers::sharedInstance()->acceptsClient();
      }) {}

void VISUserPrivacy::attachToNotifier() {
  if (!notifier_) return;
  std::weak_ptr<VISUserPrivacy> weak = weak_from_this();
  notifier_->setPermissionApprovalHandler([weak] {
    if (auto self = weak.lock()) self->getPermission();
  });
}

void VISUserPrivacy::logLine(const std::string& message, long indentation) const {
  if (log_) log_->writeLogEntry(message, indentation, std::string(kIdentifier));
}

bool VISUserPrivacy::checkPermission() {
  logLine(VISWindowServers::sharedInstance()->sessionDescription(), 0);
  logLine("About to check Linux permissions for document monitoring (Window capture)...", 1);
  if (tryGetWindowTitles()) {
    logLine("Permission already granted. All ok.", 1);
    return true;
  }
  logLine("Permission is required.  About to show notification...", 1);
  logLine("Show user notification...", 1);
  if (notifier_) {
    notifier_->show(
        std::string("You need to give permission for ODA to monitor for document changes"),
        "Privacy approval required", VISNotificationTypePermission);
  }
  return false;
}

bool VISUserPrivacy::tryGetWindowTitles() const {
  // Connected to an X server every client may read every title, and a toplevel list or the files
  // held open show documents as well: on a fresh desktop with no other window yet the permission
  // is there all the same.
  return windowServerReachable_() || anotherProgramsTitleSeen();
}

bool VISUserPrivacy::anotherProgramsTitleSeen() const {
  if (!system_) return false;
  std::vector<VISWindowInfo> windows =
      system_->windowInfo(VISSystemWrappers::kWindowListOnScreenOnly, 0);
  std::vector<VISRunningApplication> applications;
  bool applicationsRead = false;
  for (const VISWindowInfo& window : windows) {
    if (window.ownerPID == 0 || window.ownerPID == ownProcessId_) continue;
    if (!window.name || window.name->empty() || window.ownerName == kDockName) continue;
    if (!applicationsRead) {
      applications = system_->runningApplications();
      applicationsRead = true;
    }
    auto owner = std::find_if(applications.begin(), applications.end(), [&](const auto& app) {
      return app.processIdentifier == window.ownerPID;
    });
    if (owner != applications.end() && owner->name != kDockName) return true;
  }
  return false;
}

void VISUserPrivacy::getPermission() {
  if (showMainWindow_) showMainWindow_();
  // X11 has no screen-capture permission and no settings page to open.
  triggerPermissions();
}

bool VISUserPrivacy::triggerPermissions() {
  return VISWindowServers::sharedInstance()->readOnePixel();
}
