/*
 * Decides for each question whether it goes out as a notification or as a dialog, while plain
 * messages pass straight to the notifier. needsDialog makes the choice from the capabilities
 * reported at that moment. A dialog is opened from the event loop, so ask returns before it
 * appears, and dialogs_ tracks it through pointers that turn null when it is deleted.
 */
#include "app/qt/VISQuestionAsker.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QMetaObject>
#include <algorithm>

#include "app/qt/VISQuestionDialog.h"
#include "foundation/VISLogging.h"

VISQuestionAsker::VISQuestionAsker(std::shared_ptr<VISNotificationManagers> notifier,
                                   Capabilities capabilities, bool dialogsShown,
                                   std::shared_ptr<VISLogging> log, QObject* parent)
    : QObject(parent),
      notifier_(std::move(notifier)),
      capabilities_(std::move(capabilities)),
      dialogsShown_(dialogsShown),
      log_(std::move(log)) {}

VISQuestionAsker::~VISQuestionAsker() {
  // The dialogs have no parent to delete them; an entry whose dialog is already gone is null, and
  // deleting null does nothing.
  for (auto& dialog : dialogs_) delete dialog.data();
}

void VISQuestionAsker::show(const std::optional<std::string>& text, const std::string& title,
                            long type) {
  if (notifier_) notifier_->show(text, title, type);
}

void VISQuestionAsker::setPermissionApprovalHandler(std::function<void()> handler) {
  if (notifier_) notifier_->setPermissionApprovalHandler(std::move(handler));
}

bool VISQuestionAsker::needsDialog() const {
  if (!dialogsShown_) return false;
  std::optional<std::vector<std::string>> capabilities =
      capabilities_ ? capabilities_() : std::nullopt;
  // An unknown list leads to a dialog, just like a list without "actions": for example, "body"
  // alone gives a dialog, while "body" and "actions" give a notification. When dialogs cannot be
  // shown, the notifier is used whatever it supports.
  return !capabilities ||
         std::find(capabilities->begin(), capabilities->end(), "actions") == capabilities->end();
}

void VISQuestionAsker::ask(const std::string& text, const std::string& title,
                           const std::vector<std::string>& actions, std::chrono::milliseconds wait,
                           Answer answer) {
  if (!answer) return;
  if (!needsDialog()) {
    if (notifier_) {
      notifier_->ask(text, title, actions, wait, std::move(answer));
    } else {
      // With neither a dialog nor a notifier the question is answered as unanswered at once, so
      // the caller is not left waiting.
      answer(std::nullopt);
    }
    return;
  }
  if (log_) {
    log_->writeLogEntry(
        "The notification service shows no buttons: the question is asked with a "
        "dialog",
        1);
  }
  // Queued even when called on the asker's own thread. Widgets must be made on the GUI thread,
  // which is where this runs as long as the asker lives there.
  QMetaObject::invokeMethod(
      this,
      [this, text, title, actions, wait, answer = std::move(answer)]() mutable {
        openDialog(text, title, actions, wait, std::move(answer));
      },
      Qt::QueuedConnection);
}

void VISQuestionAsker::openDialog(const std::string& text, const std::string& title,
                                  const std::vector<std::string>& actions,
                                  std::chrono::milliseconds wait, Answer answer) {
  auto* dialog = new VISQuestionDialog(QString::fromStdString(text), QString::fromStdString(title),
                                       actions, wait, std::move(answer));
  // Clears out entries of deleted dialogs before adding the new one, so the list does not grow
  // with each question asked.
  dialogs_.erase(std::remove_if(dialogs_.begin(), dialogs_.end(),
                                [](const QPointer<VISQuestionDialog>& open) { return !open; }),
                 dialogs_.end());
  dialogs_.emplace_back(dialog);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

std::vector<VISQuestionDialog*> VISQuestionAsker::openDialogs() const {
  std::vector<VISQuestionDialog*> open;
  for (const auto& dialog : dialogs_) {
    // An answered dialog may still exist for a while before it is deleted; it no longer counts as
    // open.
    if (dialog && !dialog->answered()) open.push_back(dialog.data());
  }
  return open;
}

VISQuestionAsker::Capabilities VISQuestionAsker::sessionBusCapabilities() {
  // The lookup runs anew at each call of the returned function, so a notification service that is
  // replaced during the session is noticed.
  return []() -> std::optional<std::vector<std::string>> {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "GetCapabilities");
    // Blocks the calling thread until the reply arrives, for kCapabilitiesTimeoutMs at most.
    QDBusMessage reply = bus.call(call, QDBus::Block, kCapabilitiesTimeoutMs);
    // An error, a time-out or an empty reply means "unknown" and not "no capabilities";
    // needsDialog chooses the dialog for both.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      return std::nullopt;
    }
    std::vector<std::string> capabilities;
    for (const QString& capability : reply.arguments().first().toStringList()) {
      capabilities.push_back(capability.toStdString());
    }
    return capabilities;
  };
}

bool VISQuestionAsker::platformShowsDialogs() {
  const QString platform = QGuiApplication::platformName();
  // The "offscreen" and "minimal" platforms put no window before a user, so a dialog there could
  // never be answered. The name is empty when no GUI application has been set up.
  return !platform.isEmpty() && platform != "offscreen" && platform != "minimal";
}
