/*
 * Builds the main window's widgets once; after that, calls change their texts, headers, models and
 * size. The constructor stacks the top box and the tab view in mainView_, and setStatusView can
 * later slip one more widget between them. setTableModels has to run before localizeSupportMode,
 * which reaches the models through the tables and skips a table without one. The window form is
 * not stored: showSupportModeForm hides or shows the tab view, and isSupportModeForm reads that
 * state back.
 */
#include "app/qt/VISMainWindow.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "app/qt/VISSupportModeTableModel.h"
#include "foundation/VISOrviaLocalization.h"

namespace {
QString text(const std::string& value) {
  return QString::fromStdString(value);
}
}  // namespace

VISMainWindow::VISMainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("mainWindow");
  mainView_ = new QWidget(this);
  mainView_->setObjectName("mainView");
  auto* layout = new QVBoxLayout(mainView_);
  layout->addWidget(makeBoxAtTop());

  supportModeTabView_ = new QTabWidget(mainView_);
  supportModeTabView_->setObjectName("supportModeTabView");
  uriTableView_ = makeTable(supportModeTabView_);
  uriTableView_->setObjectName("uriTableView");
  // Tab order is fixed here: localizeSupportMode renames index 0 as the URI tab and index 1 as the
  // network tab, so these texts last until it runs.
  supportModeTabView_->addTab(uriTableView_, "URI");
  supportModeTabView_->addTab(makeNetworkTab(), "Network");
  // Stretch 1 hands spare height to the tabs; the top box was added with stretch 0.
  layout->addWidget(supportModeTabView_, 1);
  setCentralWidget(mainView_);
}

QWidget* VISMainWindow::makeBoxAtTop() {
  auto* box = new QFrame(mainView_);
  box->setObjectName("boxAtTop");
  box->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QHBoxLayout(box);
  mainWindowText_ = new QLabel(box);
  mainWindowText_->setObjectName("mainWindowText");
  mainWindowText_->setWordWrap(true);
  // The text is a phrase from the server: shown as it stands, never read as markup.
  mainWindowText_->setTextFormat(Qt::PlainText);
  // A word-wrapping label can be squeezed into a narrow, tall column; the minimum width prevents
  // that in the compact form, where no fixed width applies.
  mainWindowText_->setMinimumWidth(360);
  layout->addWidget(mainWindowText_);
  boxAtTop_ = box;
  return box;
}

QWidget* VISMainWindow::makeNetworkTab() {
  auto* tab = new QWidget(supportModeTabView_);
  auto* layout = new QVBoxLayout(tab);
  networkTableView_ = makeTable(tab);
  networkTableView_->setObjectName("networkTableView");
  layout->addWidget(networkTableView_, 1);

  lastContentReceivedBox_ = new QGroupBox(tab);
  lastContentReceivedBox_->setObjectName("lastContentReceivedBox");
  auto* boxLayout = new QHBoxLayout(lastContentReceivedBox_);
  requestTextView_ = new QPlainTextEdit(lastContentReceivedBox_);
  requestTextView_->setObjectName("requestTextView");
  responseTextView_ = new QPlainTextEdit(lastContentReceivedBox_);
  responseTextView_->setObjectName("responseTextView");
  for (auto* view : {requestTextView_, responseTextView_}) {
    view->setReadOnly(true);
    boxLayout->addWidget(view);
  }
  layout->addWidget(lastContentReceivedBox_, 1);
  return tab;
}

QTableView* VISMainWindow::makeTable(QWidget* parent) {
  auto* table = new QTableView(parent);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setStretchLastSection(true);
  table->verticalHeader()->setVisible(false);
  table->setWordWrap(false);
  // Eliding in the middle keeps both the start and the end of a long text readable, and with word
  // wrap off each row stays one line high.
  table->setTextElideMode(Qt::ElideMiddle);
  return table;
}

void VISMainWindow::setTableModels(VISSupportModeTableModel* uriModel,
                                   VISSupportModeTableModel* networkModel) {
  // The models go in first: a header has no sections until a model supplies the columns, and the
  // resize modes below address sections by index. The views do not take ownership, so the models
  // must be kept alive elsewhere.
  uriTableView_->setModel(uriModel);
  networkTableView_->setModel(networkModel);
  uriTableView_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  // makeTable turned this on. Left on, the date column would stretch as well, instead of fitting
  // its contents and leaving the rest to the URI.
  uriTableView_->horizontalHeader()->setStretchLastSection(false);
  uriTableView_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  // Protocol, port and date are short: they keep their full texts, the length takes the rest.
  for (int column = 0; column + 1 < networkModel->columnCount(); ++column) {
    // With four columns the loop sets 0, 1 and 2, and column 3 fills the remaining width through
    // the stretch set in makeTable.
    networkTableView_->horizontalHeader()->setSectionResizeMode(column,
                                                                QHeaderView::ResizeToContents);
  }
}

void VISMainWindow::showSupportModeForm(bool supportMode) {
  supportModeTabView_->setVisible(supportMode);
  if (supportMode) {
    // Sets the minimum and the maximum width together, which is why the other branch has to lift
    // both limits before the window can shrink or be resized freely.
    setFixedWidth(kSupportModeWidth);
    supportModeTabView_->setMinimumHeight(kSupportModeTabMinimumHeight);
  } else {
    supportModeTabView_->setMinimumHeight(0);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  // Shrinks to the top box, or grows to hold the tabs.
  adjustSize();
}

bool VISMainWindow::isSupportModeForm() const {
  // Asks isHidden and not isVisible: a child of a window that is not on screen is never visible,
  // yet after showSupportModeForm(true) it does not count as hidden. The form can so be read while
  // the window is closed.
  return !supportModeTabView_->isHidden();
}

void VISMainWindow::localizeMainWindow(const VISOrviaLocalization& localization) {
  setWindowTitle(text(localization.mainTitle()));
  mainWindowText_->setText(text(localization.mainOdaWindowText()));
}

void VISMainWindow::localizeSupportMode(const VISOrviaLocalization& localization) {
  supportModeTabView_->setTabText(0, text(localization.uriTab()));
  supportModeTabView_->setTabText(1, text(localization.networkTab()));
  lastContentReceivedBox_->setTitle(text(localization.lastReceivedContentTextField()));
  // The cast gives null for a table without a model, so calling this too early leaves the headers
  // untouched; it must then be called again once the models are set.
  if (auto* model = qobject_cast<VISSupportModeTableModel*>(uriTableView_->model())) {
    model->setHeaders({text(localization.messageColumn()), text(localization.dateColumn())});
  }
  if (auto* model = qobject_cast<VISSupportModeTableModel*>(networkTableView_->model())) {
    // Same order as the Column enum of VISOrviaNetworkController: protocol 0, port 1, date 2,
    // length 3. Reordering one side alone would put headers over the wrong cells.
    model->setHeaders({text(localization.protocolColumn()), text(localization.portColumn()),
                       text(localization.lastReceivedDateColumn()),
                       text(localization.lastReceivedContentLengthColumn())});
  }
}

void VISMainWindow::setLastContent(const QString& request, const QString& response) {
  requestTextView_->setPlainText(request);
  responseTextView_->setPlainText(response);
}

void VISMainWindow::setStatusView(QWidget* view) {
  // The first view given stays for good; a null view or a second one is ignored.
  if (statusView_ || !view) return;
  statusView_ = view;
  view->setParent(mainView_);
  auto* layout = qobject_cast<QVBoxLayout*>(mainView_->layout());
  // Index 1 is just below the top box at 0, and the tab view moves from 1 to 2.
  layout->insertWidget(1, view);
  adjustSize();
}

void VISMainWindow::closeEvent(QCloseEvent* event) {
  // The handler is optional and runs before the event is accepted, so the window is not yet closed
  // while it runs.
  if (windowWillClose_) windowWillClose_();
  event->accept();
}
