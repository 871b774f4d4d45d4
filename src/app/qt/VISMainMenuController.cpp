/*
 * Builds the main window's two menus and carries out their commands. attachToWindow() makes the
 * items with English titles, and localizeMenu() replaces these afterwards, doing nothing while the
 * items or a localization are lacking. The log and folder commands take a path from the
 * application object and share open(), which turns a failure into a log entry and a notification.
 * Support mode keeps its own state beside the item's check mark.
 */
#include "app/qt/VISMainMenuController.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "app/qt/VISMainWindow.h"
#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISError.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalization.h"
#include "foundation/VISSystemWrappers.h"

VISMainMenuController::VISMainMenuController(std::shared_ptr<VISLocalizationManagers> localizer,
                                             std::shared_ptr<VISApplicationWrappers> application,
                                             std::shared_ptr<VISSystemWrappers> system,
                                             std::shared_ptr<VISLogging> log, QObject* parent)
    : VISBaseMenuController(std::move(application), std::move(localizer), parent),
      system_(std::move(system)),
      log_(std::move(log)) {}

// The window must not be null, since its menu bar is used at once.
void VISMainMenuController::attachToWindow(VISMainWindow* window) {
  window_ = window;
  setAboutParent(window);
  QMenuBar* bar = window->menuBar();
  applicationMenu_ = bar->addMenu("Orvia Desktop Agent");
  aboutMainMenuItem_ = applicationMenu_->addAction("About Orvia Desktop Agent", this,
                                                   &VISMainMenuController::showAboutWindow);
  applicationMenu_->addSeparator();
  quitMainMenuItem_ =
      applicationMenu_->addAction("Quit", this, &VISMainMenuController::quitApplication);

  optionMenu_ = bar->addMenu("Options");
  viewLogMenuItem_ = optionMenu_->addAction("View Log", this, &VISMainMenuController::viewLog);
  openODAFolderMenuItem_ =
      optionMenu_->addAction("Open ODA Folder", this, &VISMainMenuController::openODAFolder);
  optionMenu_->addSeparator();
  supportModeMenuItem_ = optionMenu_->addAction("Support Mode");
  supportModeMenuItem_->setCheckable(true);
  // Qt flips a checkable item before it reports the click; the toggle goes by our own state.
  connect(supportModeMenuItem_, &QAction::triggered, this, [this](bool) { enableSupportMode(); });
}

void VISMainMenuController::localizeMenu() {
  auto phrases = localization();
  // One menu stands for all the items here, because attachToWindow() makes them together.
  if (!phrases || !applicationMenu_) return;
  auto text = [](const std::string& value) { return QString::fromStdString(value); };
  applicationMenu_->setTitle(text(phrases->mainMenuApplicationTitle()));
  optionMenu_->setTitle(text(phrases->mainMenuOptionTitle()));
  aboutMainMenuItem_->setText(text(phrases->aboutODA()));
  quitMainMenuItem_->setText(text(phrases->quit()));
  viewLogMenuItem_->setText(text(phrases->viewLog()));
  openODAFolderMenuItem_->setText(text(phrases->openOdaFolder()));
  supportModeMenuItem_->setText(text(phrases->supportMode()));
}

void VISMainMenuController::setSupportModeItemOn(bool on) {
  supportModeOn_ = on;
  // setChecked() doesn't emit triggered, so this can't start enableSupportMode() again.
  if (supportModeMenuItem_) supportModeMenuItem_->setChecked(on);
}

void VISMainMenuController::enableSupportMode() {
  // With the stored state off, a click gives true: the form is shown, then state and check mark
  // are set on. Without a window the state still changes.
  bool supportMode = !supportModeOn_;
  if (window_) window_->showSupportModeForm(supportMode);
  setSupportModeItemOn(supportMode);
}

void VISMainMenuController::viewLog() {
  // Without an application object or a logs folder the command ends quietly, with no message.
  auto logs = application_ ? application_->logsPath() : std::nullopt;
  if (!logs) return;
  open((*logs / "log.txt").string(), "the log");
}

void VISMainMenuController::openODAFolder() {
  auto folder = application_ ? application_->applicationSupportPath() : std::nullopt;
  if (!folder) return;
  open(folder->string(), "the ODA folder");
}

void VISMainMenuController::open(const std::string& path, const char* what) {
  if (!system_) return;
  VISError error;
  std::string application;
  // Without a program for it (no file manager for a folder) nothing would show at all.
  const bool handled = system_->getInfoForFile(path, &application, nullptr) && !application.empty();
  // Success leaves here, and what follows is the failure path. An unhandled path never reaches
  // openURL(), because handled is tested first.
  if (handled && system_->openURL(path, 0, &error)) return;
  // openURL() wasn't called in this case, so the reason is filled in here; the log then reads, for
  // example, "Unable to open the log: no application opens /logs/log.txt".
  if (!handled) error.description = "no application opens " + path;
  if (log_) {
    log_->writeLogEntry(std::string("Unable to open ") + what + ": " + error.description, 0);
  }
  auto phrases = localization();
  // The log entry comes before this check, so a lacking notifier or localization costs only the
  // notification.
  if (!notifier_ || !phrases) return;
  const std::string title = phrases->appNameAndVersionLocalized();
  // A missing program gives a warning that names the path; a failed opening gives an error that
  // carries the reason.
  if (!handled) {
    notifier_->show(phrases->noAssociatedApplicationForDocument(path), title,
                    VISNotificationTypeWarning);
  } else {
    notifier_->show(phrases->documentCouldNotBeOpened() + ": " + error.description, title,
                    VISNotificationTypeError);
  }
}
