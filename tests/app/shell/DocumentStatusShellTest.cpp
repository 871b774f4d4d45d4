/*
 * Checks how open documents and connections are shown to the user, in the tray menu's section, the
 * tool tip, the main window's list and the question asked before quitting. The menu section and
 * the list view are built on one shared board; a test changes the board, waits with pumpUntil
 * until the widgets have caught up, and only then compares texts. What the user picks there runs
 * the callbacks in actions, which record titles and paths in two vectors for the tests to compare.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "ShellTestSupport.h"
#include "app/qt/VISDocumentStatusMenu.h"
#include "app/qt/VISDocumentStatusView.h"
#include "app/qt/VISMainWindow.h"
#include "app/qt/VISQuitConfirmation.h"
#include "app/qt/VISStatusBarMenuController.h"
#include "jobs/VISDocumentStatusBoard.h"
#include "server/VISDocumentRequest.h"

// Failures show the texts, not their bytes.
static void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace {

using Status = VISDocumentStatus;

// A board with documents in every kind of state, and the tray's section following it.
class DocumentStatusShellTest : public ::testing::Test {
 protected:
  // Both callbacks are in place before a test body runs, so a section or view built from actions
  // can report to the recording vectors from the start.
  void SetUp() override {
    statusBar.createMenu();
    actions.finishEditing = [this](const std::string& title) { finished.push_back(title); };
    actions.showInFolder = [this](const VISPath& file) { shown.push_back(file.string()); };
  }

  // Leaves one document in each state the tests tell apart: "a" waits for its window, "b" is
  // uploading and "c" is open for viewing. The displayed name (Report.txt) differs from the title
  // (Report (ODA-0001)), so a test can tell which of the two an action passes on.
  void fill() {
    board->connectionOpened("9000", "http://127.0.0.1:9000/orvia", 3);
    board->editing("a", "Report.txt", "/jobs/a/x/Report (ODA-0001).txt", "Report (ODA-0001)", "s",
                   "sum");
    // Starting in Open skips the waiting state; the UploadStarted event below then turns the
    // status text into "uploading", where finishing is no longer offered.
    board->editing("b", "Plan.txt", "/jobs/b/y/Plan (ODA-0001).txt", "Plan (ODA-0001)", "s", "sum",
                   Status::Open);
    board->apply("b", VISDocumentStatusBoard::Event::UploadStarted);
    board->viewing("c", "Notes.txt", "/downloads/z/Notes.txt", "s");
  }

  // The menu's texts in order; a submenu as "title [its items]".
  QStringList menuTexts() {
    QStringList texts;
    for (QAction* action : statusBar.menu()->actions()) {
      if (action->isSeparator()) {
        // Separators are kept as entries so that comparisons also cover where the groups begin and
        // end.
        texts << "-";
      } else if (action->menu()) {
        QStringList inner;
        for (QAction* item : action->menu()->actions()) inner << item->text();
        texts << action->text() + " [" + inner.join(", ") + "]";
      } else {
        texts << action->text();
      }
    }
    return texts;
  }
  // Matches the submenu by prefix because its text goes on with mode and status: "Report.txt"
  // finds "Report.txt (editing): waiting for its window". The item inside must match exactly.
  // Returns null when nothing matches.
  QAction* submenuItem(const QString& title, const QString& item) {
    for (QAction* action : statusBar.menu()->actions()) {
      if (!action->menu() || !action->text().startsWith(title)) continue;
      for (QAction* inner : action->menu()->actions()) {
        if (inner->text() == item) return inner;
      }
    }
    return nullptr;
  }

  // Members are initialised in this order, so the application exists before the menu controller
  // below creates any widgets.
  QApplication* app = shellTestApplication();
  std::shared_ptr<VISDocumentStatusBoard> board =
      std::make_shared<VISDocumentStatusBoard>(nullptr, nullptr, nullptr);
  VISStatusBarMenuController statusBar{nullptr, nullptr};
  VISDocumentActions actions;
  std::vector<std::string> finished;
  std::vector<std::string> shown;
};

TEST_F(DocumentStatusShellTest, TheTraySectionListsConnectionsAndDocumentsAboveQuit) {
  VISDocumentStatusMenu section(board, actions);
  QString summary;
  section.setSummaryHandler([&](const QString& text) { summary = text; });
  // The anchor puts the section between Hide and Quit. With an empty board that adds "Not
  // connected" and one separator to the six entries of the bare menu, which makes eight.
  section.attach(statusBar.menu(), statusBar.sectionAnchor());
  EXPECT_EQ(menuTexts(), (QStringList{"About Orvia Desktop Agent", "-", "Show", "Hide", "-",
                                      "Not connected", "-", "Quit"}));
  fill();
  // Twelve entries: four fixed ones, a separator, the connection, the "Documents" heading, three
  // documents, a separator and Quit.
  ASSERT_TRUE(pumpUntil([&] { return menuTexts().size() == 12; }))
      << menuTexts().join("|").toStdString();
  QStringList texts = menuTexts();
  // texts[5] is compared with itself because the connection's line ends in its login time; the
  // next check looks at the part that is known beforehand.
  EXPECT_EQ(
      texts.mid(4, 6),
      (QStringList{"-", texts[5], "Documents",
                   "Report.txt (editing): waiting for its window [Finish editing, Show in folder]",
                   "Plan.txt (editing): uploading [Show in folder]",
                   "Notes.txt (viewing): open [Show in folder]"}));
  EXPECT_TRUE(texts[5].startsWith("http://127.0.0.1:9000/orvia, user 3, logged in since "))
      << texts[5].toStdString();
  EXPECT_EQ(texts.last(), "Quit");
  EXPECT_EQ(summary, "Connected to 1 server; 2 documents open for editing, 1 for viewing");

  submenuItem("Report.txt", "Finish editing")->trigger();
  submenuItem("Notes.txt", "Show in folder")->trigger();
  // Finishing passes the document's title, not the file name shown in the menu; showing in the
  // folder passes the full path.
  EXPECT_EQ(finished, std::vector<std::string>{"Report (ODA-0001)"});
  EXPECT_EQ(shown, std::vector<std::string>{"/downloads/z/Notes.txt"});

  // The job ends and the connection closes: the section shrinks back.
  board->ended("a");
  board->ended("b");
  board->connectionClosed("9000");
  // Two documents fewer brings twelve down to ten. The connection's line is replaced by "Not
  // connected", so closing it does not change the count.
  ASSERT_TRUE(pumpUntil([&] { return menuTexts().size() == 10; }));
  EXPECT_EQ(menuTexts().mid(4, 4), (QStringList{"-", "Not connected", "Documents",
                                                "Notes.txt (viewing): open [Show in folder]"}));
}

TEST_F(DocumentStatusShellTest, TheToolTipCarriesTheSummaryUnderTheVersion) {
  // With the fixture's null localizer and application the tool tip is the summary alone, and an
  // empty summary leaves it empty.
  statusBar.setStatusSummary("Not connected; no documents open");
  EXPECT_EQ(statusBar.toolTip(), "Not connected; no documents open");
  statusBar.setStatusSummary("");
  EXPECT_EQ(statusBar.toolTip(), "");
}

TEST_F(DocumentStatusShellTest, TheWindowListOffersFinishingOnlyForEditsThatCanStillFinish) {
  VISMainWindow window;
  auto* view = new VISDocumentStatusView(board, actions);
  window.setStatusView(view);
  EXPECT_EQ(window.statusView(), view);
  QTreeWidget* tree = view->tree();
  // Even an empty board gives both groups, each holding one placeholder row; waiting for the group
  // count alone would therefore not show that the documents have arrived.
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(0), "Not connected");
  EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(0), "No documents open");
  fill();
  // The group is fetched from the tree on every pass instead of through a kept pointer, so the
  // condition stays valid if an update replaces the items.
  ASSERT_TRUE(pumpUntil(
      [&] { return tree->topLevelItemCount() == 2 && tree->topLevelItem(1)->childCount() == 3; }));
  EXPECT_EQ(tree->topLevelItem(0)->text(0), "Connections");
  EXPECT_TRUE(tree->topLevelItem(0)->child(0)->text(0).startsWith("http://127.0.0.1:9000/orvia"));
  QTreeWidgetItem* documents = tree->topLevelItem(1);
  struct Row {
    QString name;
    QString status;
    bool finish;
  } rows[] = {{"Report.txt (editing)", "waiting for its window", true},
              {"Plan.txt (editing)", "uploading", false},
              {"Notes.txt (viewing)", "open", false}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(documents->child(i)->text(0), rows[i].name);
    EXPECT_EQ(documents->child(i)->text(1), rows[i].status);
    // Leaves just the row under test selected, so the buttons' state depends on that document
    // alone.
    tree->clearSelection();
    documents->child(i)->setSelected(true);
    EXPECT_EQ(view->finishButton()->isEnabled(), rows[i].finish) << rows[i].name.toStdString();
    EXPECT_TRUE(view->showInFolderButton()->isEnabled());
  }
  tree->clearSelection();
  EXPECT_FALSE(view->showInFolderButton()->isEnabled());

  documents->child(0)->setSelected(true);
  // A change on the board keeps the selection on the same document.
  board->apply("a", VISDocumentStatusBoard::Event::Saved);
  // Waiting for the new status text makes sure the list was updated before the selection is
  // checked.
  ASSERT_TRUE(pumpUntil([&] { return tree->topLevelItem(1)->child(0)->text(1) == "changed"; }));
  ASSERT_FALSE(tree->selectedItems().isEmpty());
  view->finishButton()->click();
  view->showInFolderButton()->click();
  EXPECT_EQ(finished, std::vector<std::string>{"Report (ODA-0001)"});
  EXPECT_EQ(shown, std::vector<std::string>{"/jobs/a/x/Report (ODA-0001).txt"});
}

TEST_F(DocumentStatusShellTest, QuitAsksFirstWhileDocumentsAreOpenForEditing) {
  // No timer is set up to answer here, so a question box would block the test instead of being
  // dismissed.
  EXPECT_TRUE(VISQuitConfirmation::confirm(nullptr, {})) << "nothing open: no question";

  struct Case {
    std::vector<std::string> editing;
    QString button;
    bool quits;
    QString opening;
  } cases[] = {
      {{"Report.txt"}, "Keep running", false, "1 document is open for editing: 'Report.txt'."},
      {{"Report.txt", "Plan.txt"},
       "Quit",
       true,
       "2 documents are open for editing: 'Report.txt', 'Plan.txt'."},
  };
  for (const Case& c : cases) {
    QString shownText;
    // confirm() blocks while its box is open, so the answer is scheduled beforehand and runs
    // inside the box's own event loop. It waits until the box is the active modal widget, notes
    // its text and clicks the wanted button, which lets confirm() return. The captured locals
    // outlive that call.
    QTimer::singleShot(0, [&] {
      pumpUntil([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); });
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // A failed assertion returns only from this lambda, not from the test.
      ASSERT_NE(box, nullptr);
      shownText = box->text();
      for (QAbstractButton* each : box->buttons()) {
        if (each->text() == c.button) each->click();
      }
    });
    EXPECT_EQ(VISQuitConfirmation::confirm(nullptr, c.editing), c.quits);
    EXPECT_TRUE(shownText.startsWith(c.opening)) << shownText.toStdString();
    EXPECT_TRUE(shownText.contains("next login")) << shownText.toStdString();
  }
}

}  // namespace
