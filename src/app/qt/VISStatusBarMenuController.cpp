/*
 * Builds the tray menu once and keeps its texts, its tool tip and the main window's visibility in
 * step. createMenu comes first, with fixed English texts; localizeMenu then replaces them when
 * phrases are available. The actions are made before the tray is looked for, so they exist without
 * an icon, and the methods that touch the icon or the window check for null.
 */
#include "app/qt/VISStatusBarMenuController.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISOrviaLocalization.h"

VISStatusBarMenuController::VISStatusBarMenuController(
    std::shared_ptr<VISLocalizationManagers> localizer,
    std::shared_ptr<VISApplicationWrappers> application, QObject* parent)
    : VISBaseMenuController(std::move(application), std::move(localizer), parent) {}

VISStatusBarMenuController::~VISStatusBarMenuController() {
  // The menu has no parent and the tray icon does not own it, so it is deleted here; the icon
  // itself is a child of this object.
  delete menu_;
}

void VISStatusBarMenuController::createMenu() {
  if (menu_) return;
  menu_ = new QMenu("ODA Menu");
  menu_->setObjectName("statusBarMenu");
  aboutMenuItem_ = menu_->addAction("About Orvia Desktop Agent", this,
                                    &VISStatusBarMenuController::showAboutWindow);
  menu_->addSeparator();
  showMainODAWindowMenuItem_ = menu_->addAction("Show", this, &VISStatusBarMenuController::show);
  hideMainODAWindowMenuItem_ = menu_->addAction("Hide", this, &VISStatusBarMenuController::hide);
  // Show and Hide are a pair of which one is visible at a time; the menu starts by offering Show.
  hideMainODAWindowMenuItem_->setVisible(false);
  sectionAnchor_ = menu_->addSeparator();
  quitMenuItem_ = menu_->addAction("Quit", this, &VISStatusBarMenuController::quitApplication);

  // A desktop without a tray (or no display at all) is not an error: the agent works on.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  statusItem_ = new QSystemTrayIcon(this);
  if (application_) {
    auto icon = application_->appPath() / "Contents" / "Resources" / "Varn Icon20.png";
    statusItem_->setIcon(QIcon(QString::fromStdString(icon.string())));
  }
  statusItem_->setContextMenu(menu_);
  connect(statusItem_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason reason) {
            // The context menu covers the secondary click only; a plain click on the icon opens
            // the same menu here.
            if (reason == QSystemTrayIcon::Trigger) menu_->popup(QCursor::pos());
          });
  statusItem_->show();
}

void VISStatusBarMenuController::localizeMenu() {
  auto phrases = localization();
  // Without phrases the English texts stay, and before createMenu there are no actions to rename.
  if (!phrases || !menu_) return;
  updateToolTip();
  aboutMenuItem_->setText(QString::fromStdString(phrases->aboutODA()));
  showMainODAWindowMenuItem_->setText(QString::fromStdString(phrases->showMainOdaWindow()));
  hideMainODAWindowMenuItem_->setText(QString::fromStdString(phrases->hideMainOdaWindow()));
  quitMenuItem_->setText(QString::fromStdString(phrases->quit()));
}

void VISStatusBarMenuController::setStatusSummary(const QString& summary) {
  statusSummary_ = summary;
  updateToolTip();
}

QString VISStatusBarMenuController::toolTip() const {
  auto phrases = localization();
  QString tip = phrases ? QString::fromStdString(phrases->appNameAndVersionLocalized()) : QString();
  // The line break goes in only between two texts: "Agent" and "2 open" give two lines, while a
  // summary without phrases stands alone.
  if (!statusSummary_.isEmpty()) tip += (tip.isEmpty() ? "" : "\n") + statusSummary_;
  return tip;
}

void VISStatusBarMenuController::updateToolTip() {
  // Without an icon nothing is lost: the summary is stored, and toolTip() builds the text anew on
  // each call.
  if (statusItem_) statusItem_->setToolTip(toolTip());
}

void VISStatusBarMenuController::show() {
  if (window_) {
    window_->show();
    window_->raise();
    window_->activateWindow();
  }
  // Switched even when no window is set, so the menu follows the last request rather than the
  // window's real state.
  if (showMainODAWindowMenuItem_) showMainODAWindowMenuItem_->setVisible(false);
  if (hideMainODAWindowMenuItem_) hideMainODAWindowMenuItem_->setVisible(true);
}

void VISStatusBarMenuController::hide() {
  if (window_) window_->hide();
  if (showMainODAWindowMenuItem_) showMainODAWindowMenuItem_->setVisible(true);
  if (hideMainODAWindowMenuItem_) hideMainODAWindowMenuItem_->setVisible(false);
}
