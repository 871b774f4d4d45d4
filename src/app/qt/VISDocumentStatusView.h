#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "app/qt/VISDocumentActions.h"
#include "jobs/VISDocumentStatusBoard.h"

class QPushButton;
class QTreeWidget;

// The main window's list of connections and documents (the tray's section as a table), with
// "Finish editing" and "Show in folder" for the selected document.
class VISDocumentStatusView : public QWidget {
  Q_OBJECT

 public:
  VISDocumentStatusView(std::shared_ptr<VISDocumentStatusBoard> board, VISDocumentActions actions,
                        QWidget* parent = nullptr);
  ~VISDocumentStatusView() override;

  // Fills the list again from the board (main thread); the selected document stays selected.
  void refresh();

  QTreeWidget* tree() const { return tree_; }
  QPushButton* finishButton() const { return finishButton_; }
  QPushButton* showInFolderButton() const { return showInFolderButton_; }

 private:
  const VISDocumentStatusBoard::Document* selected() const;
  void updateButtons();

  std::shared_ptr<VISDocumentStatusBoard> board_;
  VISDocumentActions actions_;
  std::shared_ptr<bool> alive_;
  std::vector<VISDocumentStatusBoard::Document> documents_;  // as listed, by row
  QTreeWidget* tree_ = nullptr;
  QPushButton* finishButton_ = nullptr;
  QPushButton* showInFolderButton_ = nullptr;
};
