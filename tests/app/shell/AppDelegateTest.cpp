// The application object in this process on the offscreen platform: start-up order, the
// window's tables fed by the controllers, re-localisation after a login and the quit path.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ShellTestSupport.h"
#include "app/VISOrviaNetworkInfo.h"
#include "app/qt/AppDelegate.h"
#include "app/qt/VISDocumentStatusController.h"
#include "app/qt/VISMainMenuController.h"
#include "app/qt/VISMainWindow.h"
#include "app/qt/VISOrviaNetworkController.h"
#include "app/qt/VISQtMainThread.h"
#include "app/qt/VISStatusBarMenuController.h"
#include "foundation/VISLocalizationManagers.h"
#include "foundation/VISOrviaLocalization.h"
#include "jobs/VISDocumentStatusBoard.h"
#include "support/VISTestFiles.h"

namespace {

using vistest::readFile;

// The positions of the texts in the log, in order; fails when one is missing or out of order.
::testing::AssertionResult inOrder(const std::string& log, const std::vector<std::string>& texts) {
  // Search position just behind the last match. It starts at 0, so the first text may stand
  // anywhere in the log.
  std::size_t from = 0;
  for (const auto& text : texts) {
    // Takes the earliest match at or after the last one; other entries may stand between two
    // texts, so a caller lists just the ones it cares about.
    auto found = log.find(text, from);
    if (found == std::string::npos) {
      return ::testing::AssertionFailure() << "missing after position " << from << ": " << text;
    }
    // Moving past the whole match keeps one stretch of log from serving two texts. The exit check
    // lists the same row of asterisks before and after its banner, and the second has to be found
    // behind the banner.
    from = found + text.size();
  }
  return ::testing::AssertionSuccess();
}

// Every test gets a newly launched delegate, while the Qt application, the home folder and the log
// file are shared by the suite. Log checks must therefore allow for entries of earlier starts.
class AppDelegateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shellTestApplication();
    // The shared logger takes its folder on first use: a home of this test program's own.
    static QTemporaryDir home;
    // The last argument 1 replaces a value that is already set, so the agent does not work in the
    // home of whoever runs the tests. All three variables have to be set before SetUp makes the
    // first delegate.
    setenv("HOME", home.path().toUtf8().constData(), 1);
    setenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8().constData(), 1);
    // Follows from XDG_DATA_HOME above; the folder names must match the ones the logger uses, or
    // log() looks in the wrong place.
    logPath = std::filesystem::path(home.path().toStdString()) / "data" /
              "Varn International Software" / "Orvia Desktop Agent" / "Logs" / "log.txt";
  }
  void SetUp() override {
    mainThread = std::make_shared<VISQtMainThread>();
    delegate = std::make_unique<AppDelegate>(mainThread);
    // Called directly, with no event loop running. Work posted to the main thread waits until a
    // test pumps events, hence pumpUntil in the tests below.
    delegate->applicationDidFinishLaunching();
  }
  // Reads the file again on each call, so a caller sees what was added since the last one.
  std::string log() const { return readFile(logPath); }

  static inline std::filesystem::path logPath;
  // Declared before the delegate, so it is released after it: members are destroyed in reverse
  // order.
  std::shared_ptr<VISQtMainThread> mainThread;
  std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateTest, StartsInOrderInTheCompactForm) {
  EXPECT_TRUE(
      inOrder(log(), {"* APPLICATION LAUNCHED *", "Application name: ", "Operating system: Linux ",
                      "Running from: ", "Set default configuration settings", "HOUSEKEEPING",
                      "UserPrivacy", "Application launched"}));
  // An ASSERT, because the lines below dereference the window. The window exists from the start
  // but stays hidden.
  ASSERT_NE(delegate->window(), nullptr);
  EXPECT_FALSE(delegate->window()->isVisible());
  EXPECT_FALSE(delegate->window()->isSupportModeForm());
  EXPECT_FALSE(delegate->mainMenuController()->supportModeMenuItem()->isChecked());
  EXPECT_NE(delegate->uriHandler(), nullptr);
}

// The tray menu offers "Start at login" just before Quit; it switches the session's autostart
// entry below this test's configuration folder.
TEST_F(AppDelegateTest, TheTrayMenuSwitchesStartAtLogin) {
  QMenu* menu = delegate->statusBarMenuController()->menu();
  ASSERT_NE(menu, nullptr);
  auto actions = menu->actions();
  auto item = std::find_if(actions.begin(), actions.end(),
                           [](QAction* action) { return action->text() == "Start at login"; });
  // Has to stop the test on a missing item: the lines below dereference the iterator and the
  // action after it.
  ASSERT_NE(item, actions.end());
  EXPECT_EQ(*(item + 1), delegate->statusBarMenuController()->quitMenuItem());
  const std::filesystem::path entry =
      std::filesystem::path(qEnvironmentVariable("XDG_CONFIG_HOME").toStdString()) /
      "autostart/com.VarnInternationalSoftware.OrviaDesktopAgent.desktop";
  // Clears what an earlier run may have left; removing a file that does not exist is no error
  // here.
  std::filesystem::remove(entry);
  // The menu is never opened in the test, so the signal is sent by hand to make the item look at
  // the entry again.
  Q_EMIT menu->aboutToShow();
  // Each trigger flips the state, so the test must begin switched off: the first one then writes
  // the entry and the second removes it.
  ASSERT_FALSE((*item)->isChecked());
  (*item)->trigger();
  EXPECT_TRUE(std::filesystem::exists(entry));
  (*item)->trigger();
  EXPECT_FALSE(std::filesystem::exists(entry));
}

// This test program has no session bus, so the notifier reports that while it is made: that
// entry belongs to this start, after its banner.
TEST_F(AppDelegateTest, TheStartBannerComesBeforeEveryEntryOfTheStart) {
  std::string text = log();
  // Searches from the end, since the log may hold the banners of earlier starts; the last one
  // belongs to this test's delegate.
  std::size_t banner = text.rfind("* APPLICATION LAUNCHED *");
  ASSERT_NE(banner, std::string::npos);
  EXPECT_NE(text.find("Notifications are not available", banner), std::string::npos)
      << text.substr(banner);
}

TEST_F(AppDelegateTest, URIsOfTheURLEventAppearInTheURITable) {
  delegate->handleURLEvent("varnorvia://Command/QuickTest");
  delegate->handleURLEvent("varnorvia://Command");  // fails to parse, still listed
  QAbstractItemModel* model = delegate->window()->uriTableView()->model();
  // Rows stand in order of arrival. The count is asserted first so that both rows exist when they
  // are read.
  ASSERT_EQ(model->rowCount(), 2);
  EXPECT_EQ(model->index(0, 0).data().toString(), "varnorvia://Command/QuickTest");
  EXPECT_EQ(model->index(1, 0).data().toString(), "varnorvia://Command");
  EXPECT_TRUE(inOrder(
      log(), {"Parse: varnorvia://Command", "The URI does not contain enough path components"}));
}

TEST_F(AppDelegateTest, AStartWithoutURIWhileRunningShowsTheWindow) {
  // An empty URI shows the window and, as the row count below confirms, adds nothing to the table.
  delegate->handleURLEvent("");
  EXPECT_TRUE(delegate->window()->isVisible());
  EXPECT_TRUE(delegate->statusBarMenuController()->hideMainODAWindowMenuItem()->isVisible());
  EXPECT_EQ(delegate->window()->uriTableView()->model()->rowCount(), 0);
  // Closing only hides the window: the object stays usable, and the tray offers Show instead of
  // Hide again.
  delegate->window()->close();
  EXPECT_FALSE(delegate->window()->isVisible());
  EXPECT_TRUE(delegate->statusBarMenuController()->showMainODAWindowMenuItem()->isVisible());
}

TEST_F(AppDelegateTest, TheSelectedServiceShowsItsExchangeUntilItStops) {
  auto network = delegate->networkController();
  QTableView* table = delegate->window()->networkTableView();
  QPlainTextEdit* request = delegate->window()->requestTextView();
  QPlainTextEdit* response = delegate->window()->responseTextView();
  network->addListenerToPort("9000", nullptr);
  network->addListenerToPort("10000", nullptr);
  // The table is filled through the event loop, so the rows appear only once events are pumped.
  ASSERT_TRUE(pumpUntil([&] { return table->model()->rowCount() == 2; }));
  // The port added second stands in row 0, which puts 9000 in row 1; the selection below relies on
  // that.
  EXPECT_EQ(table->model()->index(0, VISOrviaNetworkController::kPortColumn).data().toString(),
            "10000");

  table->selectRow(1);  // 9000
  network->updateListenerForPort(
      "9000", std::make_shared<VISOrviaNetworkInfo>("http", "POST one", "200 one"));
  ASSERT_TRUE(pumpUntil([&] { return request->toPlainText() == "POST one"; }));
  // Read without another wait: the response has to be in place as soon as the request is.
  EXPECT_EQ(response->toPlainText(), "200 one");
  // The table reload after the update kept the row selected.
  ASSERT_TRUE(pumpUntil([&] { return table->selectionModel()->hasSelection(); }));
  EXPECT_EQ(table->selectionModel()->selectedRows().first().row(), 1);

  // Removing the selected service must empty both texts as well as drop its row.
  network->removeListenerForPort("9000");
  ASSERT_TRUE(pumpUntil([&] { return table->model()->rowCount() == 1; }));
  EXPECT_EQ(request->toPlainText(), "");
  EXPECT_EQ(response->toPlainText(), "");
}

TEST_F(AppDelegateTest, ALoginsPhrasesReachMenusAndWindow) {
  auto phrases = std::make_shared<VISOrviaLocalization>([] { return false; }, nullptr);
  phrases->setDefaults();
  // One KEY=value pair per line. Adjacent literals are joined, so the title's value is "Orvia
  // Agent" although it is split over two source lines.
  phrases->updatePhrases(
      "ODA_MAC_UI_QUIT=Beenden\nODA_MAC_UI_SUPPORT_MODE=Supportmodus\n"
      "ODA_MAC_UI_NAME_MAINTITLE=Orvia "
      "Agent\nODA_MAC_UI_NETWORK=Netz\nODA_MAC_UI_PORT=Anschluss\n");
  // The phrases are handed over before the call that applies them to the interface.
  delegate->localizer()->setLastLocalization(phrases);
  delegate->localizer()->localizeMainUserInterface();
  // The only wait in this test: menus, tab and column header must have changed by the time the
  // title has.
  ASSERT_TRUE(pumpUntil([&] { return delegate->window()->windowTitle() == "Orvia Agent"; }));
  EXPECT_EQ(delegate->mainMenuController()->quitMainMenuItem()->text(), "Beenden");
  EXPECT_EQ(delegate->mainMenuController()->supportModeMenuItem()->text(), "Supportmodus");
  EXPECT_EQ(delegate->statusBarMenuController()->quitMenuItem()->text(), "Beenden");
  EXPECT_EQ(delegate->window()->supportModeTabView()->tabText(1), "Netz");
  EXPECT_EQ(delegate->window()->networkTableView()->model()->headerData(1, Qt::Horizontal),
            "Anschluss");
}

TEST_F(AppDelegateTest, QuitFromTheMenuEndsTheLoopWithTheExitBanner) {
  // The delegate is the connection's context object, so the connection ends with it and a later
  // quit in this process cannot call into a destroyed delegate.
  QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, delegate.get(),
                   [this] { delegate->applicationWillTerminate(); });
  // Runs once exec() is processing events. Triggered before that, the quit would have no loop to
  // end.
  QTimer::singleShot(0, [this] { delegate->mainMenuController()->quitMainMenuItem()->trigger(); });
  // Bounded: a quit that never arrives fails the test instead of hanging it.
  QTimer guard;
  guard.setSingleShot(true);
  // Exit code 1 tells a timeout after 20 seconds from the regular quit, which returns 0.
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  guard.start(20000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
  EXPECT_TRUE(inOrder(log(), {"The user chose to quit the application.", "***********************",
                              "* APPLICATION EXITING *", "***********************"}));
}

// With a document open for editing the user's Quit asks first; "Keep running" keeps the agent.
TEST_F(AppDelegateTest, QuitWhileEditingAsksAndKeepRunningKeepsTheAgent) {
  auto board = delegate->documentStatus()->board();
  EXPECT_NE(delegate->window()->statusView(), nullptr);
  // "job" is the id under which the edit is ended at the bottom of the test.
  board->editing("job", "Report.txt", "/nowhere/Report (ODA-0001).txt", "Report (ODA-0001)",
                 "http://127.0.0.1:9/orvia", "sum");
  // The shared log may already hold a quit line from another test, so the checks below look only
  // at what is added from here on.
  std::size_t before = log().size();
  QString asked;
  // Queued before the trigger, because the trigger does not return while the question is open; the
  // timer fires inside the box's own event loop.
  QTimer::singleShot(0, [&] {
    pumpUntil([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); });
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Without a box the text stays empty, and the check on the file name fails.
    if (!box) return;
    // Copied before the click, which closes the box.
    asked = box->text();
    for (QAbstractButton* button : box->buttons()) {
      if (button->text() == "Keep running") button->click();
    }
  });
  delegate->statusBarMenuController()->quitMenuItem()->trigger();
  EXPECT_TRUE(asked.contains("'Report.txt'")) << asked.toStdString();
  std::string since = log().substr(before);
  EXPECT_NE(since.find("The user chose to keep the application running"), std::string::npos);
  EXPECT_EQ(since.find("The user chose to quit the application."), std::string::npos);
  // Ends the edit, so the delegate is not torn down with a document still open.
  board->ended("job");
}

}  // namespace
