#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISNotificationManagers.h"

class VISLogging;
class VISQuestionDialog;

// The notifier that the approval of servers asks through. Questions go out as notifications with
// buttons where the desktop's notification service shows buttons (it lists "actions" among its
// capabilities); where it does not, or where there is none, they are asked with a small dialog
// of the shell instead: the same texts, the same wait and the same answers. Everything else goes
// to the notification manager. Lives on the main thread; ask is callable from any thread.
class VISQuestionAsker : public QObject, public VISNotificationManagers {
  Q_OBJECT

 public:
  // The capabilities of the desktop's notification service; none when there is no service.
  using Capabilities = std::function<std::optional<std::vector<std::string>>()>;
  static constexpr int kCapabilitiesTimeoutMs = 2000;

  // dialogsShown: whether a dialog reaches the user at all (not on the offscreen platform).
  VISQuestionAsker(std::shared_ptr<VISNotificationManagers> notifier, Capabilities capabilities,
                   bool dialogsShown, std::shared_ptr<VISLogging> log, QObject* parent = nullptr);
  // Open dialogs are closed unanswered.
  ~VISQuestionAsker() override;

  void show(const std::optional<std::string>& text, const std::string& title, long type) override;
  void setPermissionApprovalHandler(std::function<void()> handler) override;
  void ask(const std::string& text, const std::string& title,
           const std::vector<std::string>& actions, std::chrono::milliseconds wait,
           Answer answer) override;

  // GetCapabilities of org.freedesktop.Notifications on the session bus.
  static Capabilities sessionBusCapabilities();
  // False on the platforms that show nothing (offscreen, minimal).
  static bool platformShowsDialogs();

  // The dialogs still open, oldest first (main thread).
  std::vector<VISQuestionDialog*> openDialogs() const;

 private:
  bool needsDialog() const;
  void openDialog(const std::string& text, const std::string& title,
                  const std::vector<std::string>& actions, std::chrono::milliseconds wait,
                  Answer answer);

  std::shared_ptr<VISNotificationManagers> notifier_;
  Capabilities capabilities_;
  bool dialogsShown_;
  std::shared_ptr<VISLogging> log_;
  std::vector<QPointer<VISQuestionDialog>> dialogs_;
};
