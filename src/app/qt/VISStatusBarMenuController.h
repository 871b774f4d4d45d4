#pragma once

#include <QString>
#include <memory>

#include "app/qt/VISBaseMenuController.h"

class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The tray icon and its menu (about, show, hide, quit), and showing and hiding the main window.
// Without a system tray (headless, or a desktop without one) the menu exists but is not shown.
class VISStatusBarMenuController : public VISBaseMenuController {
  Q_OBJECT

 public:
  explicit VISStatusBarMenuController(std::shared_ptr<VISLocalizationManagers> localizer,
                                      std::shared_ptr<VISApplicationWrappers> application,
                                      QObject* parent = nullptr);
  ~VISStatusBarMenuController() override;

  void setWindow(QWidget* window) { window_ = window; }
  // The icon file "Varn Icon20.png" of the bundle's resources.
  void createMenu();
  void localizeMenu();

  QMenu* menu() const { return menu_; }
  QSystemTrayIcon* statusItem() const { return statusItem_; }
  QAction* aboutMenuItem() const { return aboutMenuItem_; }
  QAction* showMainODAWindowMenuItem() const { return showMainODAWindowMenuItem_; }
  QAction* hideMainODAWindowMenuItem() const { return hideMainODAWindowMenuItem_; }
  QAction* quitMenuItem() const { return quitMenuItem_; }
  // Further sections of the menu (documents, start at login) go before this separator, the
  // one above "Quit".
  QAction* sectionAnchor() const { return sectionAnchor_; }
  // A line under the version in the tool tip (the documents' summary); empty for none.
  void setStatusSummary(const QString& summary);
  // The tool tip as the icon shows it (also where there is no tray to show it).
  QString toolTip() const;

 public Q_SLOTS:
  void show();
  void hide();

 private:
  QWidget* window_ = nullptr;
  QSystemTrayIcon* statusItem_ = nullptr;
  QMenu* menu_ = nullptr;
  QAction* aboutMenuItem_ = nullptr;
  QAction* showMainODAWindowMenuItem_ = nullptr;
  QAction* hideMainODAWindowMenuItem_ = nullptr;
  QAction* quitMenuItem_ = nullptr;
  QAction* sectionAnchor_ = nullptr;
  QString statusSummary_;

  void updateToolTip();
};
