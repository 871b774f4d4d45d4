#pragma once

#include <QMainWindow>
#include <functional>

class QCloseEvent;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QTabWidget;
class QTableView;
class QWidget;
class VISOrviaLocalization;
class VISSupportModeTableModel;

// The main window: the product text at the top and, in support mode, the tabs with the URI
// table and the network table with the last request and response of the selected service.
class VISMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kSupportModeWidth = 860;
  static constexpr int kSupportModeTabMinimumHeight = 420;

  explicit VISMainWindow(QWidget* parent = nullptr);

  // The application object's windowWillClose: closing hides the agent, it never quits it.
  void setWindowWillClose(std::function<void()> handler) { windowWillClose_ = std::move(handler); }
  void setTableModels(VISSupportModeTableModel* uriModel, VISSupportModeTableModel* networkModel);

  // The two window forms; the tab view's visibility follows.
  void showSupportModeForm(bool supportMode);
  bool isSupportModeForm() const;
  void localizeMainWindow(const VISOrviaLocalization& localization);
  void localizeSupportMode(const VISOrviaLocalization& localization);
  void setLastContent(const QString& request, const QString& response);
  // The list of connections and documents, under the product text in both forms.
  void setStatusView(QWidget* view);

  QWidget* boxAtTop() const { return boxAtTop_; }
  QWidget* statusView() const { return statusView_; }
  QLabel* mainWindowText() const { return mainWindowText_; }
  QTabWidget* supportModeTabView() const { return supportModeTabView_; }
  QTableView* uriTableView() const { return uriTableView_; }
  QTableView* networkTableView() const { return networkTableView_; }
  QGroupBox* lastContentReceivedBox() const { return lastContentReceivedBox_; }
  QPlainTextEdit* requestTextView() const { return requestTextView_; }
  QPlainTextEdit* responseTextView() const { return responseTextView_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* makeBoxAtTop();
  QWidget* makeNetworkTab();
  static QTableView* makeTable(QWidget* parent);

  std::function<void()> windowWillClose_;
  QWidget* mainView_ = nullptr;
  QWidget* boxAtTop_ = nullptr;
  QLabel* mainWindowText_ = nullptr;
  QTabWidget* supportModeTabView_ = nullptr;
  QTableView* uriTableView_ = nullptr;
  QTableView* networkTableView_ = nullptr;
  QGroupBox* lastContentReceivedBox_ = nullptr;
  QPlainTextEdit* requestTextView_ = nullptr;
  QPlainTextEdit* responseTextView_ = nullptr;
  QWidget* statusView_ = nullptr;
};
