#include "foundation/VISHeldWindowSource.h"

#include <unistd.h>

#include <algorithm>

#include "foundation/VISProcessTable.h"

VISHeldWindowSource::VISHeldWindowSource(std::function<std::vector<VISWindowInfo>()> otherWindows,
                                         long ownProcessId)
    : otherWindows_(std::move(otherWindows)),
      ownProcessId_(ownProcessId ? ownProcessId : static_cast<long>(getpid())),
      ownName_(VISProcessTable::executableName(ownProcessId_)) {}

void VISHeldWindowSource::setOtherWindows(
    std::function<std::vector<VISWindowInfo>()> otherWindows) {
  std::lock_guard lock(mutex_);
  otherWindows_ = std::move(otherWindows);
}

void VISHeldWindowSource::hold(const std::string& taggedName) {
  if (taggedName.empty()) return;
  std::lock_guard lock(mutex_);
  if (std::find(held_.begin(), held_.end(), taggedName) == held_.end()) {
    held_.push_back(taggedName);
  }
}

void VISHeldWindowSource::release(const std::string& taggedName) {
  std::lock_guard lock(mutex_);
  std::erase(held_, taggedName);
}

std::vector<std::string> VISHeldWindowSource::heldNames() const {
  std::lock_guard lock(mutex_);
  return held_;
}

bool VISHeldWindowSource::shownByAnotherSource(const std::string& taggedName) {
  std::function<std::vector<VISWindowInfo>()> otherWindows;
  {
    std::lock_guard lock(mutex_);
    otherWindows = otherWindows_;
  }
  return !taggedName.empty() && otherWindows && shownIn(taggedName, otherWindows());
}

std::vector<VISWindowInfo> VISHeldWindowSource::windows(
    bool, const std::vector<VISWindowInfo>& listedBefore) {
  std::vector<VISWindowInfo> windows;
  for (const std::string& name : heldNames()) {
    if (shownIn(name, listedBefore)) continue;
    VISWindowInfo info;
    info.ownerPID = ownProcessId_;
    info.ownerName = ownName_;
    info.name = name;
    windows.push_back(std::move(info));
  }
  return windows;
}

bool VISHeldWindowSource::shownIn(const std::string& name,
                                  const std::vector<VISWindowInfo>& windows) {
  return std::any_of(windows.begin(), windows.end(), [&](const VISWindowInfo& window) {
    return window.name && window.name->find(name) != std::string::npos;
  });
}
