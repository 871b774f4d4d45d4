#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/VISHeldWindows.h"
#include "foundation/VISWindowSources.h"

// The held documents as a window source: each held name is one window titled with the name and
// owned by the agent's process, left out while an earlier source lists a title that contains it.
class VISHeldWindowSource : public VISWindowSources, public VISHeldWindows {
 public:
  // `otherWindows` gives the windows of the other sources right now (the window server sets it);
  // `ownProcessId` 0 takes getpid().
  explicit VISHeldWindowSource(std::function<std::vector<VISWindowInfo>()> otherWindows = {},
                               long ownProcessId = 0);

  void setOtherWindows(std::function<std::vector<VISWindowInfo>()> otherWindows);

  void hold(const std::string& taggedName) override;
  void release(const std::string& taggedName) override;
  bool shownByAnotherSource(const std::string& taggedName) override;
  std::vector<std::string> heldNames() const override;

  std::vector<VISWindowInfo> windows(bool onScreenOnly,
                                     const std::vector<VISWindowInfo>& listedBefore) override;
  // The user's word needs nothing of the desktop, yet alone it does not make the permission:
  // it answers false.
  bool available() override { return false; }
  std::string description() const override { return "documents the user finishes"; }

 private:
  static bool shownIn(const std::string& name, const std::vector<VISWindowInfo>& windows);

  mutable std::mutex mutex_;
  std::vector<std::string> held_;
  std::function<std::vector<VISWindowInfo>()> otherWindows_;
  const long ownProcessId_;
  const std::string ownName_;
};
