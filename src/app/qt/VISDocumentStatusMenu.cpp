/*
 * Keeps a run of items in the tray menu in step with the board. A change on the board queues a
 * rebuild, which hands out the summary, removes the old items and inserts new ones before the
 * anchor. Plain lines are deleted one by one, while a document's item belongs to its submenu and
 * goes with it.
 */
#include "app/qt/VISDocumentStatusMenu.h"

#include <QAction>
#include <QDateTime>
#include <QLocale>
#include <QMenu>

#include "app/VISDocumentStatusTexts.h"
#include "app/qt/VISDocumentStatusFollower.h"

namespace {

QString text(const std::string& value) {
  return QString::fromStdString(value);
}

}  // namespace

VISDocumentStatusMenu::VISDocumentStatusMenu(std::shared_ptr<VISDocumentStatusBoard> board,
                                             VISDocumentActions actions, QObject* parent)
    : QObject(parent),
      board_(std::move(board)),
      actions_(std::move(actions)),
      alive_(std::make_shared<bool>(true)) {
  // The observer stays on the board. It keeps its own share of the flag, so a rebuild still queued
  // when this object is destroyed finds it false and touches nothing here.
  if (board_) followDocumentStatusBoard(*board_, alive_, [this] { rebuild(); });
}

VISDocumentStatusMenu::~VISDocumentStatusMenu() {
  *alive_ = false;
  clear();
}

void VISDocumentStatusMenu::attach(QMenu* menu, QAction* anchor) {
  // Runs while menu_ still names the old menu, so the old items are taken from the menu they are
  // in.
  clear();
  menu_ = menu;
  anchor_ = anchor;
  rebuild();
}

void VISDocumentStatusMenu::clear() {
  // The menu may be gone already at the end of the process; its children went with it.
  if (menu_) {
    for (QAction* item : items_) {
      if (item->menu()) continue;  // goes with its submenu
      menu_->removeAction(item);
      delete item;
    }
    qDeleteAll(submenus_);
  }
  items_.clear();
  submenus_.clear();
}

QAction* VISDocumentStatusMenu::addLine(const QString& line) {
  auto* item = new QAction(line, menu_);
  item->setEnabled(false);
  menu_->insertAction(anchor_, item);
  items_.append(item);
  return item;
}

void VISDocumentStatusMenu::rebuild() {
  if (!board_) return;
  auto documents = board_->documents();
  auto connections = board_->connections();
  // Comes before the menu check, so the summary follows the board even while no menu is attached.
  if (summaryHandler_) {
    summaryHandler_(text(VISDocumentStatusTexts::summary(documents, connections.size())));
  }
  if (!menu_) return;
  clear();
  // Each item goes in right before the anchor and so after the one inserted before it. One
  // connection and two documents give five items: separator, connection line, title and two
  // submenus.
  auto* separator = new QAction(menu_);
  separator->setSeparator(true);
  menu_->insertAction(anchor_, separator);
  items_.append(separator);
  if (connections.empty()) addLine(text(VISDocumentStatusTexts::notConnected()));
  for (const auto& connection : connections) {
    QString since = QLocale().toString(
        QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           connection.since.time_since_epoch())
                                           .count()),
        QLocale::ShortFormat);
    addLine(text(VISDocumentStatusTexts::connection(connection, since.toStdString())));
  }
  if (documents.empty()) return;
  addLine(text(VISDocumentStatusTexts::documentsTitle()));
  for (const auto& document : documents) addDocument(document);
}

void VISDocumentStatusMenu::addDocument(const VISDocumentStatusBoard::Document& document) {
  auto* submenu = new QMenu(text(VISDocumentStatusTexts::document(document)), menu_);
  submenus_.append(submenu);
  if (VISDocumentStatusBoard::canFinish(document)) {
    // Copied, because the document belongs to a list local to rebuild() and is gone when the click
    // comes.
    std::string title = document.uniqueTitle;
    submenu->addAction(text(VISDocumentStatusTexts::finishEditing()), this, [this, title] {
      if (actions_.finishEditing) actions_.finishEditing(title);
    });
  }
  VISPath file = document.file;
  submenu->addAction(text(VISDocumentStatusTexts::showInFolder()), this, [this, file] {
    if (actions_.showInFolder) actions_.showInFolder(file);
  });
  QAction* item = menu_->insertMenu(anchor_, submenu);
  items_.append(item);
}
