/*
 * Ties the document status board to the tray menu, the main window, the finish-editing prompt and
 * the question before quitting. Connection and document reports flow into the board, and the menu
 * section and the list read them back from there. Finish commands from the tray, the list and the
 * prompt meet in one method, which hands the unique title to the document manager. The manager is
 * held weakly, so a command that comes before it is attached or after it is gone is logged and
 * dropped.
 */
#include "app/qt/VISDocumentStatusController.h"

#include <QPointer>
#include <cstdlib>

#include "app/VISFinishEditingPrompt.h"
#include "app/qt/VISDocumentStatusMenu.h"
#include "app/qt/VISDocumentStatusView.h"
#include "app/qt/VISMainWindow.h"
#include "app/qt/VISQuitConfirmation.h"
#include "app/qt/VISStatusBarMenuController.h"
#include "foundation/VISFileWatchers.h"
#include "foundation/VISLocalizationManagers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISOrviaLocalization.h"
#include "foundation/VISSystemWrappers.h"
#include "foundation/VISWindowServers.h"
#include "jobs/VISDocumentManager.h"
#include "jobs/VISDocumentStatusBoard.h"
#include "server/VISDocumentRequest.h"
#include "server/VISWebServiceIdentifier.h"
#include "webservice/VISWebService.h"

VISDocumentStatusController::VISDocumentStatusController(
    const Collaborators& collaborators, std::shared_ptr<VISDocumentStatusBoard> board,
    QObject* parent)
    : QObject(parent), collaborators_(collaborators), board_(std::move(board)) {
  // The board has to exist before the menu section and the prompt are made, since both are handed
  // the same one.
  if (!board_) {
    board_ = std::make_shared<VISDocumentStatusBoard>(VISFileWatchers::make(collaborators_.log),
                                                      collaborators_.fileIO, collaborators_.system);
  }
  VISDocumentActions actions = {[this](const std::string& title) { finishEditing(title); },
                                [this](const VISPath& file) { showInFolder(file); }};
  menu_ = new VISDocumentStatusMenu(board_, actions, this);
  auto localizer = collaborators_.localizer;
  prompt_ = std::make_shared<VISFinishEditingPrompt>(
      board_, collaborators_.notifier, collaborators_.mainThread,
      [this](const std::string& title) { finishEditing(title); },
      [localizer] {
        // Looked up at each call, so a title asked for later uses the localization current by
        // then.
        auto phrases = localizer ? localizer->lastLocalization() : nullptr;
        return phrases ? phrases->appNameAndVersionLocalized() : std::string();
      });
  prompt_->start();
}

// The prompt's answers and the board's reports come through weak or guarded references, so
// neither reaches this object once it is gone.
VISDocumentStatusController::~VISDocumentStatusController() = default;

void VISDocumentStatusController::attachDocumentManager(
    std::shared_ptr<VISDocumentManager> manager) {
  // Set before the null check, so attaching null also lets go of the earlier manager.
  documentManager_ = manager;
  if (!manager) return;
  manager->setStatusBoard(board_);
  auto held = desktopMayHideWindows() ? VISWindowServers::sharedInstance()->heldWindows() : nullptr;
  if (!held) return;
  // Held weakly, so a title reported after the board is gone is ignored.
  std::weak_ptr<VISDocumentStatusBoard> board = board_;
  manager->setHeldWindows(held, [board](const std::string& title) {
    if (auto status = board.lock()) status->markHeld(title);
  });
  log("Documents that no window shows stay open for editing until the user finishes them");
}

bool VISDocumentStatusController::desktopMayHideWindows() {
  const char* type = std::getenv("XDG_SESSION_TYPE");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Either sign is enough: a session type of "x11" with WAYLAND_DISPLAY "wayland-0" gives true,
  // while an empty WAYLAND_DISPLAY counts as unset. The null tests come first because a
  // std::string can't be made from a null pointer.
  return (type && std::string(type) == "wayland") || (wayland && *wayland);
}

void VISDocumentStatusController::attachToShell(VISStatusBarMenuController* statusBar,
                                                VISMainWindow* window) {
  if (statusBar && statusBar->menu()) {
    QPointer<VISStatusBarMenuController> bar = statusBar;
    // Set before attach(), which rebuilds the section at once and hands out the first summary; the
    // other way round the tool tip would wait for the board's next change.
    menu_->setSummaryHandler([bar](const QString& summary) {
      if (bar) bar->setStatusSummary(summary);
    });
    menu_->attach(statusBar->menu(), statusBar->sectionAnchor());
  }
  if (window && !view_) {
    VISDocumentActions actions = {[this](const std::string& title) { finishEditing(title); },
                                  [this](const VISPath& file) { showInFolder(file); }};
    view_ = new VISDocumentStatusView(board_, actions);
    window->setStatusView(view_);
  }
}

void VISDocumentStatusController::connectionOpened(
    const std::string& port, const std::vector<std::shared_ptr<VISWebService>>& services) {
  for (const auto& service : services) {
    auto identity = service ? service->identifier() : nullptr;
    // Ports are compared as text: 8080 matches "8080" but not "08080". A service without an
    // identifier is passed over.
    if (!identity || std::to_string(service->port()) != port) continue;
    board_->connectionOpened(port, identity->URL(), identity->userId());
  }
}

void VISDocumentStatusController::connectionClosed(const std::string& port) {
  board_->connectionClosed(port);
}

void VISDocumentStatusController::documentHeld(const std::string& uniqueTitle) {
  board_->markHeld(uniqueTitle);
}

void VISDocumentStatusController::finishEditing(const std::string& uniqueTitle) {
  auto manager = documentManager_.lock();
  // A manager that is gone and a title it doesn't follow end alike, in a log entry.
  if (!manager || !manager->finishEditing(uniqueTitle)) {
    log("Finish editing: no document '" + uniqueTitle + "' is being followed");
  }
}

void VISDocumentStatusController::showInFolder(const VISPath& file) {
  if (!collaborators_.system) return;
  VISError error;
  if (!collaborators_.system->openURL(file.parent_path().string(), 0, &error)) {
    log("Unable to show the folder of " + file.string() + ": " + error.description);
  }
}

bool VISDocumentStatusController::confirmQuit(QWidget* parent) {
  std::vector<std::string> editing;
  for (const auto& document : board_->documents()) {
    // Uploads under way count too: a cancelled one is taken up at the next login as well.
    if (document.accessType == VISDocumentEditAccess &&
        document.status != VISDocumentStatus::Kept) {
      editing.push_back(document.name);
    }
  }
  // The list is handed over even when it is empty, for instance with one document that has no edit
  // access and one edited document already kept.
  return VISQuitConfirmation::confirm(parent, editing);
}

void VISDocumentStatusController::log(const std::string& message) const {
  if (collaborators_.log) collaborators_.log->writeLogEntry(message, 0);
}
