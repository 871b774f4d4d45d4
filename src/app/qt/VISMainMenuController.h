#pragma once

#include <memory>

#include "app/qt/VISBaseMenuController.h"

class QAction;
class QMenu;
class QMenuBar;
class VISLogging;
class VISNotificationManagers;
class VISMainWindow;
class VISSystemWrappers;

// The main window's menus: the application menu (about, quit) and the option menu (the log,
// the agent's folder, support mode).
class VISMainMenuController : public VISBaseMenuController {
  Q_OBJECT

 public:
  VISMainMenuController(std::shared_ptr<VISLocalizationManagers> localizer,
                        std::shared_ptr<VISApplicationWrappers> application,
                        std::shared_ptr<VISSystemWrappers> system, std::shared_ptr<VISLogging> log,
                        QObject* parent = nullptr);

  // Builds the menus in the window's menu bar; the window's form follows support mode.
  void attachToWindow(VISMainWindow* window);
  // Tells the user why the log or the folder cannot be opened (a desktop without a file
  // manager), as the document openers do.
  void setNotifier(std::shared_ptr<VISNotificationManagers> notifier) {
    notifier_ = std::move(notifier);
  }
  void localizeMenu();

  // Sets the item's state without switching the window (start-up sets it on, then toggles).
  void setSupportModeItemOn(bool on);
  bool isSupportModeItemOn() const { return supportModeOn_; }

  QMenu* applicationMenu() const { return applicationMenu_; }
  QMenu* optionMenu() const { return optionMenu_; }
  QAction* aboutMainMenuItem() const { return aboutMainMenuItem_; }
  QAction* viewLogMenuItem() const { return viewLogMenuItem_; }
  QAction* openODAFolderMenuItem() const { return openODAFolderMenuItem_; }
  QAction* supportModeMenuItem() const { return supportModeMenuItem_; }
  QAction* quitMainMenuItem() const { return quitMainMenuItem_; }

 public Q_SLOTS:
  void viewLog();
  void openODAFolder();
  // The toggle: item on gives the compact form and turns it off, and the other way round.
  void enableSupportMode();

 private:
  void open(const std::string& path, const char* what);

  std::shared_ptr<VISSystemWrappers> system_;
  std::shared_ptr<VISLogging> log_;
  std::shared_ptr<VISNotificationManagers> notifier_;
  VISMainWindow* window_ = nullptr;
  bool supportModeOn_ = false;
  QMenu* applicationMenu_ = nullptr;
  QMenu* optionMenu_ = nullptr;
  QAction* aboutMainMenuItem_ = nullptr;
  QAction* viewLogMenuItem_ = nullptr;
  QAction* openODAFolderMenuItem_ = nullptr;
  QAction* supportModeMenuItem_ = nullptr;
  QAction* quitMainMenuItem_ = nullptr;
};
