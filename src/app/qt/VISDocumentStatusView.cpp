/*
 * Shows the board's connections and documents as a tree of two groups, with two buttons for the
 * selected document. Document rows carry an index into documents_, the copy taken at the last
 * refresh, and both the button states and the clicks go through that index. A change on the board
 * queues a refresh on the main thread, which renews the tree and the copy together so that rows
 * and indexes keep matching.
 */
#include "app/qt/VISDocumentStatusView.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/VISDocumentStatusTexts.h"
#include "app/qt/VISDocumentStatusFollower.h"

namespace {

constexpr int kDocumentRole = Qt::UserRole + 1;  // the row in documents_, or -1
// With a font height of 16 pixels the tree is at least 128 pixels high.
constexpr int kVisibleRows = 8;

QString text(const std::string& value) {
  return QString::fromStdString(value);
}

QString sinceText(const VISDate& since) {
  // The cast drops fractions of a millisecond, as QDateTime counts whole ones.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since.time_since_epoch()).count();
  return QLocale().toString(QDateTime::fromMSecsSinceEpoch(ms), QLocale::ShortFormat);
}

}  // namespace

VISDocumentStatusView::VISDocumentStatusView(std::shared_ptr<VISDocumentStatusBoard> board,
                                             VISDocumentActions actions, QWidget* parent)
    : QWidget(parent),
      board_(std::move(board)),
      actions_(std::move(actions)),
      alive_(std::make_shared<bool>(true)) {
  setObjectName("documentStatusView");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName("documentStatusTree");
  tree_->setColumnCount(2);
  // The two groups name themselves; a header would only repeat them.
  tree_->setHeaderHidden(true);
  // Section 1 is there only after setColumnCount(2). The first column takes the spare width and
  // the second stays as wide as its text, which needs the last section's own stretching turned
  // off.
  tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tree_->header()->setStretchLastSection(false);
  tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  tree_->setRootIsDecorated(false);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Room for a connection and a few documents beside the support-mode tabs.
  tree_->setMinimumHeight(tree_->fontMetrics().height() * kVisibleRows);
  layout->addWidget(tree_, 1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  finishButton_ = new QPushButton(text(VISDocumentStatusTexts::finishEditing()), this);
  finishButton_->setObjectName("finishEditingButton");
  showInFolderButton_ = new QPushButton(text(VISDocumentStatusTexts::showInFolder()), this);
  showInFolderButton_->setObjectName("showInFolderButton");
  buttons->addWidget(finishButton_);
  buttons->addWidget(showInFolderButton_);
  layout->addLayout(buttons);

  connect(tree_, &QTreeWidget::itemSelectionChanged, this, [this] { updateButtons(); });
  connect(finishButton_, &QPushButton::clicked, this, [this] {
    const auto* document = selected();
    if (document && actions_.finishEditing) actions_.finishEditing(document->uniqueTitle);
  });
  connect(showInFolderButton_, &QPushButton::clicked, this, [this] {
    const auto* document = selected();
    if (document && actions_.showInFolder) actions_.showInFolder(document->file);
  });
  if (board_) followDocumentStatusBoard(*board_, alive_, [this] { refresh(); });
  // Fills the list at once instead of waiting for the first report; without a board it shows the
  // two groups with their placeholder lines.
  refresh();
}

VISDocumentStatusView::~VISDocumentStatusView() {
  *alive_ = false;
}

void VISDocumentStatusView::refresh() {
  // The job id is copied out before the tree and documents_ are replaced: selected() needs the old
  // rows, and its pointer leads into the old list.
  std::string selectedJob;
  if (const auto* document = selected()) selectedJob = document->jobId;
  tree_->clear();
  documents_ = board_ ? board_->documents() : std::vector<VISDocumentStatusBoard::Document>{};
  auto connections =
      board_ ? board_->connections() : std::vector<VISDocumentStatusBoard::Connection>{};

  auto* connectionGroup =
      new QTreeWidgetItem(tree_, {text(VISDocumentStatusTexts::connectionsTitle())});
  connectionGroup->setFlags(Qt::ItemIsEnabled);
  // Rows that are no document need the explicit -1: data never set reads as 0 through toInt(),
  // which would name the first document.
  connectionGroup->setData(0, kDocumentRole, -1);
  if (connections.empty()) {
    auto* line =
        new QTreeWidgetItem(connectionGroup, {text(VISDocumentStatusTexts::notConnected())});
    line->setFlags(Qt::ItemIsEnabled);
    line->setData(0, kDocumentRole, -1);
  }
  for (const auto& connection : connections) {
    auto* line = new QTreeWidgetItem(connectionGroup,
                                     {text(VISDocumentStatusTexts::connection(
                                         connection, sinceText(connection.since).toStdString()))});
    line->setFlags(Qt::ItemIsEnabled);
    line->setData(0, kDocumentRole, -1);
  }
  auto* documentGroup =
      new QTreeWidgetItem(tree_, {text(VISDocumentStatusTexts::documentsTitle())});
  documentGroup->setFlags(Qt::ItemIsEnabled);
  documentGroup->setData(0, kDocumentRole, -1);
  if (documents_.empty()) {
    auto* line = new QTreeWidgetItem(documentGroup, {text(VISDocumentStatusTexts::noDocuments())});
    line->setFlags(Qt::ItemIsEnabled);
    line->setData(0, kDocumentRole, -1);
  }
  for (auto* group : {connectionGroup, documentGroup}) {
    QFont bold = group->font(0);
    bold.setBold(true);
    group->setFont(0, bold);
  }
  QTreeWidgetItem* reselect = nullptr;
  for (std::size_t row = 0; row < documents_.size(); ++row) {
    const auto& document = documents_[row];
    auto* item =
        new QTreeWidgetItem(documentGroup, {text(VISDocumentStatusTexts::name(document)),
                                            text(VISDocumentStatusTexts::status(document.status))});
    item->setData(0, kDocumentRole, static_cast<int>(row));
    // Matched by job and not by row, so a document that moves from row 2 to row 0 stays selected.
    if (document.jobId == selectedJob) reselect = item;
  }
  tree_->expandAll();
  if (reselect) reselect->setSelected(true);
  // Without a reselected row no selection signal comes at this point, so the buttons are set
  // directly.
  updateButtons();
}

// The pointer leads into documents_ and holds only until the next refresh. With three documents,
// rows 0 to 2 give one, while -1 and 3 give null.
const VISDocumentStatusBoard::Document* VISDocumentStatusView::selected() const {
  auto items = tree_->selectedItems();
  if (items.isEmpty()) return nullptr;
  int row = items.first()->data(0, kDocumentRole).toInt();
  if (row < 0 || static_cast<std::size_t>(row) >= documents_.size()) return nullptr;
  return &documents_[static_cast<std::size_t>(row)];
}

void VISDocumentStatusView::updateButtons() {
  const auto* document = selected();
  // Showing the folder needs just a selected document; finishing also needs canFinish() to agree.
  finishButton_->setEnabled(document && VISDocumentStatusBoard::canFinish(*document));
  showInFolderButton_->setEnabled(document != nullptr);
}
