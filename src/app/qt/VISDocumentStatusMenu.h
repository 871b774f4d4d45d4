#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

#include "app/qt/VISDocumentActions.h"
#include "jobs/VISDocumentStatusBoard.h"

class QAction;
class QMenu;

// The tray menu's section of connections and documents: a line for each connection, and for
// each document a submenu with its state in the title and "Finish editing" / "Show in folder".
// Follows the board (its reports may come from any thread; the menu changes on the main
// thread) and hands a one-line summary to the tool tip.
class VISDocumentStatusMenu : public QObject {
  Q_OBJECT

 public:
  VISDocumentStatusMenu(std::shared_ptr<VISDocumentStatusBoard> board, VISDocumentActions actions,
                        QObject* parent = nullptr);
  ~VISDocumentStatusMenu() override;

  // The section goes into the menu before `anchor` (null: at its end).
  void attach(QMenu* menu, QAction* anchor);
  void setSummaryHandler(std::function<void(const QString& summary)> handler) {
    summaryHandler_ = std::move(handler);
  }
  // Builds the section again from the board (main thread).
  void rebuild();

  // The section's own items, in menu order (for tests).
  const QList<QAction*>& items() const { return items_; }

 private:
  void clear();
  QAction* addLine(const QString& text);
  void addDocument(const VISDocumentStatusBoard::Document& document);

  std::shared_ptr<VISDocumentStatusBoard> board_;
  VISDocumentActions actions_;
  std::function<void(const QString&)> summaryHandler_;
  std::shared_ptr<bool> alive_;
  QPointer<QMenu> menu_;
  QAction* anchor_ = nullptr;
  QList<QAction*> items_;   // lines and separators (owned here) and the submenus' items
  QList<QMenu*> submenus_;  // each takes its item with it
};
