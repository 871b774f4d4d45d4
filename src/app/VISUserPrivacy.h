#pragma once

#include <functional>
#include <memory>

#include "foundation/VISUserPrivacyChecks.h"

class VISLogging;
class VISNotificationManagers;
class VISSystemWrappers;

// Whether the agent can see which documents are open, which the document tracking needs: on X11
// titles are readable without a permission; on Wayland the compositor's toplevel list gives them
// where it offers one, and files held open (or their lock files) tell of documents wherever a
// display server runs. Only where none of these works is the permission missing, and edits are
// opened as views.
class VISUserPrivacy : public VISUserPrivacyChecks,
                       public std::enable_shared_from_this<VISUserPrivacy> {
 public:
  static constexpr const char* kIdentifier = "UserPrivacy";

  // showMainWindow is the status-bar menu controller's "show"; it may be empty (no desktop).
  // ownProcessId: the agent's process (0 takes getpid()). windowServerReachable answers whether
  // some source of the window server can work here (empty: the platform's window server is
  // asked).
  VISUserPrivacy(std::shared_ptr<VISNotificationManagers> notifier,
                 std::function<void()> showMainWindow, std::shared_ptr<VISSystemWrappers> system,
                 std::shared_ptr<VISLogging> log, long ownProcessId = 0,
                 std::function<bool()> windowServerReachable = {});

  // Registers getPermission as the click of the permission notification.
  void attachToNotifier();

  bool checkPermission() override;
  // The approve action: brings the main window forward and makes the capture attempt.
  void getPermission();
  // Reads one pixel of the screen's top-left corner and throws it away; no other effect here.
  static bool triggerPermissions();
  // Open documents can be seen when a source of the window server works here (X11 has no
  // permission to grant), or when another program's titled window is seen.
  bool tryGetWindowTitles() const;

 private:
  bool anotherProgramsTitleSeen() const;
  void logLine(const std::string& message, long indentation) const;

  std::shared_ptr<VISNotificationManagers> notifier_;
  std::function<void()> showMainWindow_;
  std::shared_ptr<VISSystemWrappers> system_;
  std::shared_ptr<VISLogging> log_;
  long ownProcessId_;
  std::function<bool()> windowServerReachable_;
};
