#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "foundation/VISTypes.h"

class QWidget;
class VISDocumentManager;
class VISDocumentStatusBoard;
class VISDocumentStatusMenu;
class VISDocumentStatusView;
class VISFileIOWrappers;
class VISFinishEditingPrompt;
class VISLocalizationManagers;
class VISLogging;
class VISMainThread;
class VISMainWindow;
class VISNotificationManagers;
class VISStatusBarMenuController;
class VISSystemWrappers;
class VISWebService;

// The shell's side of the documents and connections: the board the jobs report to, its section
// in the tray menu and its list in the main window, the "Finish editing" notification and the
// question before quitting while documents are open for editing. Main thread.
class VISDocumentStatusController : public QObject {
  Q_OBJECT

 public:
  struct Collaborators {
    std::shared_ptr<VISFileIOWrappers> fileIO;
    std::shared_ptr<VISSystemWrappers> system;
    std::shared_ptr<VISLogging> log;
    std::shared_ptr<VISNotificationManagers> notifier;
    std::shared_ptr<VISMainThread> mainThread;
    std::shared_ptr<VISLocalizationManagers> localizer;
  };

  // board: null makes one that watches the documents' saves with the platform's file watcher.
  explicit VISDocumentStatusController(const Collaborators& collaborators,
                                       std::shared_ptr<VISDocumentStatusBoard> board = nullptr,
                                       QObject* parent = nullptr);
  ~VISDocumentStatusController() override;

  std::shared_ptr<VISDocumentStatusBoard> board() const { return board_; }
  // The jobs report through the document manager; finishing goes to it. Where the desktop may
  // hide windows from the agent, the manager holds what no source shows (the user's word).
  void attachDocumentManager(std::shared_ptr<VISDocumentManager> manager);
  // A Wayland session: the agent sees XWayland's windows (and a toplevel list where the
  // compositor offers one), so a native editor's window may stay unseen.
  static bool desktopMayHideWindows();
  // The tray's section and tool tip, and the main window's list.
  void attachToShell(VISStatusBarMenuController* statusBar, VISMainWindow* window);

  // A local web service started or stopped (the port as text); services: the running ones.
  void connectionOpened(const std::string& port,
                        const std::vector<std::shared_ptr<VISWebService>>& services);
  void connectionClosed(const std::string& port);
  // A document that no window source can see is kept open by the user's word alone.
  void documentHeld(const std::string& uniqueTitle);

  // The user's word (the tray, the window, the notification).
  void finishEditing(const std::string& uniqueTitle);
  void showInFolder(const VISPath& file);
  // Whether the user's Quit may go ahead: asks first while documents are open for editing.
  bool confirmQuit(QWidget* parent);

  VISDocumentStatusMenu* menuSection() const { return menu_; }
  VISDocumentStatusView* view() const { return view_; }

 private:
  void log(const std::string& message) const;

  Collaborators collaborators_;
  std::shared_ptr<VISDocumentStatusBoard> board_;
  std::weak_ptr<VISDocumentManager> documentManager_;
  std::shared_ptr<VISFinishEditingPrompt> prompt_;
  VISDocumentStatusMenu* menu_ = nullptr;  // owned by this object
  VISDocumentStatusView* view_ = nullptr;  // owned by the main window
};
