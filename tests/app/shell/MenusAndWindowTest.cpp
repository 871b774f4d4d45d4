/*
 * Checks the tray menu, the main menu and the main window connected to one another, along with the
 * phrases and table rows they show. Phrases come from a fake localizer and reach the widgets only
 * when a test calls localizeAll(); changes to the network list wait in a manual main thread until
 * runPending(). The tests at the end work without the fixture: one checks the about box's text,
 * the other uses a mocked system to see what the user is told when a folder cannot be opened.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>

#include "ShellTestSupport.h"
#include "app/AppTestSupport.h"
#include "app/VISOrviaNetworkInfo.h"
#include "app/qt/VISBaseMenuController.h"
#include "app/qt/VISMainMenuController.h"
#include "app/qt/VISMainWindow.h"
#include "app/qt/VISOrviaNetworkController.h"
#include "app/qt/VISStatusBarMenuController.h"
#include "app/qt/VISSupportModeTableModel.h"
#include "foundation/VISLocalizationManagers.h"
#include "foundation/VISOrviaLocalization.h"
#include "support/VISManualMainThread.h"

namespace {

// Holds one phrase set as lastLocalization, as the localisation manager does after a login.
class FakeLocalizer : public VISLocalizationManagers {
 public:
  FakeLocalizer() { set(""); }
  // Builds a new phrase set from the defaults on each call, so phrases of an earlier call do not
  // linger and a key missing from the text keeps its default. Each line of the text has the form
  // KEY=phrase.
  void set(const std::string& serverPhrases) {
    auto phrases = std::make_shared<VISOrviaLocalization>([] { return false; }, nullptr);
    phrases->setDefaults();
    if (!serverPhrases.empty()) phrases->updatePhrases(serverPhrases);
    last = phrases;
  }
  // The server asked about is ignored: every lookup gives the same current set.
  std::shared_ptr<VISOrviaLocalization> getLocalization(
      const std::shared_ptr<VISWebServiceIdentifier>&) override {
    return last;
  }
  std::shared_ptr<VISOrviaLocalization> localizationFor(const VISWebServiceIdentifier*) override {
    return last;
  }
  bool updateTokens(std::shared_ptr<VISOrviaCommunications>, VISError*) override { return false; }
  // Does nothing, so changing the phrases alone never updates a widget; tests call localizeAll()
  // for that.
  void localizeMainUserInterface() override {}
  std::shared_ptr<VISOrviaLocalization> lastLocalization() const override { return last; }
  void setLastLocalization(std::shared_ptr<VISOrviaLocalization> value) override { last = value; }
  // Observers are accepted but not kept or called, and each gets the same id.
  ObserverId addLocalizeObserver(LocalizeObserver) override { return 1; }
  void removeLocalizeObserver(ObserverId) override {}

  std::shared_ptr<VISOrviaLocalization> last;
};

// Asks the model behind the table for its column titles, so neither rows nor a visible window are
// needed.
QStringList headers(QTableView* table) {
  QStringList texts;
  for (int column = 0; column < table->model()->columnCount(); ++column) {
    texts << table->model()->headerData(column, Qt::Horizontal).toString();
  }
  return texts;
}

class MenusAndWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shellTestApplication();
    // Created before the table model below, whose callbacks read their rows through this
    // controller.
    network = std::make_shared<VISOrviaNetworkController>(mainThread);
    // Two columns and never a row: enough for the header texts, which are all the tests look at in
    // this table.
    uriModel = new VISSupportModeTableModel(
        2, [] { return std::size_t{0}; }, [](std::size_t, int) { return std::string(); }, &window);
    networkModel = new VISSupportModeTableModel(
        VISOrviaNetworkController::kColumnCount, [this] { return network->numberOfRows(); },
        [this](std::size_t row, int column) { return network->cellText(row, column); }, &window);
    window.setTableModels(uriModel, networkModel);
    statusBar.createMenu();
    statusBar.setWindow(&window);
    // Closing the window by its own button goes around the menu, so this callback brings the
    // menu's Show and Hide items back in line.
    window.setWindowWillClose([this] { statusBar.hide(); });
    mainMenu.attachToWindow(&window);
  }

  // The menus fetch the phrases from the localizer they were given, while the window is handed the
  // set directly; both therefore show the same current one.
  void localizeAll() {
    mainMenu.localizeMenu();
    statusBar.localizeMenu();
    window.localizeMainWindow(*localizer->last);
    window.localizeSupportMode(*localizer->last);
  }

  // Widgets below need the application first.
  QApplication* app = shellTestApplication();
  std::shared_ptr<VISManualMainThread> mainThread = std::make_shared<VISManualMainThread>();
  std::shared_ptr<FakeLocalizer> localizer = std::make_shared<FakeLocalizer>();
  std::shared_ptr<VISOrviaNetworkController> network;
  // Declared before the two menu controllers and so destroyed after them; they are given its
  // address in SetUp and must not outlive it.
  VISMainWindow window;
  VISSupportModeTableModel* uriModel = nullptr;
  VISSupportModeTableModel* networkModel = nullptr;
  VISStatusBarMenuController statusBar{localizer, nullptr};
  VISMainMenuController mainMenu{localizer, nullptr, nullptr, nullptr};
};

TEST_F(MenusAndWindowTest, TheStatusMenuHasItsItemsInOrder) {
  QStringList texts;
  // actions() includes hidden entries, so both Show and Hide are listed here although only Show is
  // visible at the start.
  for (QAction* action : statusBar.menu()->actions()) {
    texts << (action->isSeparator() ? "-" : action->text());
  }
  EXPECT_EQ(texts, (QStringList{"About Orvia Desktop Agent", "-", "Show", "Hide", "-", "Quit"}));
  EXPECT_EQ(statusBar.menu()->title(), "ODA Menu");
  EXPECT_TRUE(statusBar.showMainODAWindowMenuItem()->isVisible());
  EXPECT_FALSE(statusBar.hideMainODAWindowMenuItem()->isVisible());
}

TEST_F(MenusAndWindowTest, ShowHideAndClosingTheWindowSwitchTheMenu) {
  statusBar.show();
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(statusBar.showMainODAWindowMenuItem()->isVisible());
  EXPECT_TRUE(statusBar.hideMainODAWindowMenuItem()->isVisible());

  statusBar.hide();
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(statusBar.showMainODAWindowMenuItem()->isVisible());

  statusBar.show();
  // close() sends the same close event as the button, which runs the callback set in SetUp; the
  // menu must then end up as it does after Hide.
  EXPECT_TRUE(window.close());  // the close button
  EXPECT_FALSE(window.isVisible());
  EXPECT_TRUE(statusBar.showMainODAWindowMenuItem()->isVisible());
  EXPECT_FALSE(statusBar.hideMainODAWindowMenuItem()->isVisible());
}

TEST_F(MenusAndWindowTest, SupportModeTogglesBetweenTheTwoForms) {
  // Start-up: the item is set on and the toggle runs once, giving the compact form.
  mainMenu.setSupportModeItemOn(true);
  // Despite its name this call flips the mode: with the item on, it ends up off and the window in
  // its compact form.
  mainMenu.enableSupportMode();
  EXPECT_FALSE(mainMenu.isSupportModeItemOn());
  EXPECT_FALSE(mainMenu.supportModeMenuItem()->isChecked());
  EXPECT_FALSE(window.isSupportModeForm());

  // The user picks the item: support mode with its tab view.
  mainMenu.supportModeMenuItem()->trigger();
  EXPECT_TRUE(mainMenu.isSupportModeItemOn());
  EXPECT_TRUE(mainMenu.supportModeMenuItem()->isChecked());
  EXPECT_TRUE(window.isSupportModeForm());
  EXPECT_EQ(window.width(), VISMainWindow::kSupportModeWidth);

  mainMenu.supportModeMenuItem()->trigger();
  EXPECT_FALSE(mainMenu.supportModeMenuItem()->isChecked());
  EXPECT_FALSE(window.isSupportModeForm());
}

TEST_F(MenusAndWindowTest, EveryTextComesFromTheCurrentPhrasesAndFollowsALogin) {
  localizeAll();
  // Good only until the next set(), which makes the localizer drop this object; the checks against
  // the defaults therefore come first.
  const auto& defaults = *localizer->last;
  EXPECT_EQ(window.windowTitle().toStdString(), defaults.mainTitle());
  EXPECT_EQ(statusBar.quitMenuItem()->text().toStdString(), defaults.quit());

  // Plays the part of a login to a German server. About and Quit occur in both menus but have one
  // key each, so a single phrase has to change two items.
  localizer->set(
      "ODA_MAC_UI_ABOUT_DESCRIPTION=Über ODA\n"
      "ODA_MAC_UI_SHOW=Anzeigen\nODA_MAC_UI_HIDE=Ausblenden\nODA_MAC_UI_QUIT=Beenden\n"
      "ODA_MAC_UI_VIEW_LOG=Protokoll\nODA_MAC_UI_OPEN_ODA_FOLDER=Ordner\n"
      "ODA_MAC_UI_SUPPORT_MODE=Supportmodus\nODA_MAC_UI_APPLICATION=Programm\n"
      "ODA_MAC_UI_OPTIONS=Optionen\nODA_MAC_UI_NAME_MAINTITLE=Orvia Agent\n"
      "ODA_MAC_UI_PRODUCT_DESCRIPTION=Verbindet Orvia mit dem Desktop\n"
      "ODA_MAC_UI_MESSAGE=Nachricht\nODA_MAC_UI_DATE=Datum\nODA_MAC_UI_PORT=Anschluss\n"
      "ODA_MAC_UI_PROTOCOL=Protokollart\nODA_MAC_UI_LAST_RECEIVED_DATE=Zuletzt\n"
      "ODA_MAC_UI_LAST_RECEIVED_CONTENT_LENGTH=Länge\nODA_MAC_UI_URI=Adressen\n"
      "ODA_MAC_UI_NETWORK=Netz\nODA_MAC_UI_LAST_CONTENT_RECEIVED=Letzter Inhalt\n");
  localizeAll();

  struct Case {
    QString shown;
    const char* expected;
  };
  // The texts are copied while this list is built, so it has to come after localizeAll().
  const std::vector<Case> cases = {
      {statusBar.aboutMenuItem()->text(), "Über ODA"},
      {statusBar.showMainODAWindowMenuItem()->text(), "Anzeigen"},
      {statusBar.hideMainODAWindowMenuItem()->text(), "Ausblenden"},
      {statusBar.quitMenuItem()->text(), "Beenden"},
      {mainMenu.aboutMainMenuItem()->text(), "Über ODA"},
      {mainMenu.quitMainMenuItem()->text(), "Beenden"},
      {mainMenu.viewLogMenuItem()->text(), "Protokoll"},
      {mainMenu.openODAFolderMenuItem()->text(), "Ordner"},
      {mainMenu.supportModeMenuItem()->text(), "Supportmodus"},
      {mainMenu.applicationMenu()->title(), "Programm"},
      {mainMenu.optionMenu()->title(), "Optionen"},
      {window.windowTitle(), "Orvia Agent"},
      {window.mainWindowText()->text(), "Verbindet Orvia mit dem Desktop"},
      {window.supportModeTabView()->tabText(0), "Adressen"},
      {window.supportModeTabView()->tabText(1), "Netz"},
      {window.lastContentReceivedBox()->title(), "Letzter Inhalt"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, QString::fromUtf8(c.expected));
  // Table headers come from the models and not from the widgets' own texts, so they are checked
  // separately, in column order.
  EXPECT_EQ(headers(window.uriTableView()), (QStringList{"Nachricht", "Datum"}));
  EXPECT_EQ(headers(window.networkTableView()),
            (QStringList{"Protokollart", "Anschluss", "Zuletzt", QString::fromUtf8("Länge")}));
}

TEST_F(MenusAndWindowTest, TheNetworkTableShowsTheControllersRowsAfterAReload) {
  network->setReloadTable([this] { networkModel->reload(); });
  // An entry may come without details; the port alone is enough for a row.
  network->addListenerToPort("9000", nullptr);
  network->addListenerToPort("10000", std::make_shared<VISOrviaNetworkInfo>("https", "", ""));
  // Nothing reaches the table until the queued work runs; the reload callback then makes the model
  // read its rows again.
  mainThread->runPending();
  ASSERT_EQ(networkModel->rowCount(), 2);
  // Rows do not follow the order of adding: 10000 was added second and is expected first.
  EXPECT_EQ(networkModel->index(0, VISOrviaNetworkController::kPortColumn).data().toString(),
            "10000");
  EXPECT_EQ(networkModel->index(0, VISOrviaNetworkController::kProtocolColumn).data().toString(),
            "https");
  network->removeListenerForPort("10000");
  mainThread->runPending();
  ASSERT_EQ(networkModel->rowCount(), 1);
  EXPECT_EQ(networkModel->index(0, VISOrviaNetworkController::kPortColumn).data().toString(),
            "9000");
}

TEST_F(MenusAndWindowTest, ServerPhrasesAreShownAsPlainText) {
  localizer->set("ODA_MAC_UI_PRODUCT_DESCRIPTION=<img src=\"http://127.0.0.1:1/x.png\">Agent\n");
  localizeAll();
  // By default a QLabel guesses the format and would treat this text as rich text, interpreting
  // the tag instead of showing it. With the format fixed to plain text, a phrase sent by a server
  // stays visible letter by letter.
  EXPECT_EQ(window.mainWindowText()->textFormat(), Qt::PlainText);
  EXPECT_EQ(window.mainWindowText()->text(), "<img src=\"http://127.0.0.1:1/x.png\">Agent");
}

TEST(AboutBoxTest, ShowsNameVersionPhraseAndShortVersionEscaped) {
  VISOrviaLocalization phrases([] { return false; }, nullptr);
  phrases.setDefaults();
  // A phrase holding markup must come out escaped, since the text is HTML: "Agent <b>" has to be
  // shown as written and not turn the rest bold.
  phrases.updatePhrases("ODA_MAC_UI_NAME_MAINTITLE=Agent <b>\nODA_MAC_UI_VERSION=Version\n");
  QString text = VISBaseMenuController::aboutText(phrases, "1.2.3");
  EXPECT_TRUE(text.contains("Agent &lt;b&gt;")) << text.toStdString();
  EXPECT_TRUE(text.contains("Version 1.2.3")) << text.toStdString();
}

}  // namespace

namespace {

// Supplies just the folder to open. The slash at its end belongs to the path and appears again in
// the expected messages.
class FolderApplication : public vistest::VISFakeApplication {
 public:
  std::optional<VISPath> applicationSupportPath() const override {
    return VISPath("/home/ann/.local/share/Varn International Software/Orvia Desktop Agent/");
  }
};

// "Open ODA Folder" on a desktop that cannot open it tells the user why, as the document openers
// do, instead of only the log.
TEST(MainMenuOpenTest, AFolderThatCannotBeOpenedIsANotificationWithTheReason) {
  // The menu creates Qt widgets, which need an application object first.
  shellTestApplication();
  const std::string folder =
      "/home/ann/.local/share/Varn International Software/Orvia Desktop Agent/";
  auto localizer = std::make_shared<FakeLocalizer>();
  auto notifier = std::make_shared<vistest::RecordingNotifier>();
  auto log = std::make_shared<vistest::VISRecordingLog>();
  auto system = std::make_shared<testing::NiceMock<vistest::MockSystem>>();
  VISMainMenuController menu(localizer, std::make_shared<FolderApplication>(), system, log);
  menu.setNotifier(notifier);
  const std::string title = localizer->last->appNameAndVersionLocalized();

  // No file manager.
  EXPECT_CALL(*system, getInfoForFile(VISPath(folder), testing::_, testing::_))
      .WillOnce(testing::Return(false));
  // When no program is known for the folder, no attempt to open it may be made; the user gets a
  // warning that names the folder.
  EXPECT_CALL(*system, openURL(testing::_, testing::_, testing::_)).Times(0);
  menu.openODAFolder();
  ASSERT_EQ(notifier->shown().size(), 1u);
  EXPECT_EQ(notifier->shown()[0].text,
            "There are no associated applications for: '" + folder + "'");
  EXPECT_EQ(notifier->shown()[0].title, title);
  EXPECT_EQ(notifier->shown()[0].type, VISNotificationTypeWarning);
  EXPECT_TRUE(log->contains("Unable to open the ODA folder: no application opens " + folder));
  // Settles the first half here and drops its ban on openURL, so the second half starts with
  // expectations of its own.
  testing::Mock::VerifyAndClearExpectations(system.get());

  // A file manager that fails to start.
  EXPECT_CALL(*system, getInfoForFile(VISPath(folder), testing::_, testing::_))
      .WillOnce(testing::DoAll(testing::SetArgPointee<1>(std::string("files.desktop")),
                               testing::Return(true)));
  // Plays a file manager that is found but does not start: the error is filled in first and then
  // false is returned. The description given here must turn up in the notification.
  EXPECT_CALL(*system, openURL(folder, 0, testing::_))
      .WillOnce(testing::DoAll(testing::Invoke([](const std::string&, int, VISError* error) {
                                 if (error) error->description = "Failed to execute child process";
                               }),
                               testing::Return(false)));
  menu.openODAFolder();
  // The notifier keeps everything it was given, so the second message is at index 1. It counts as
  // an error, whereas the missing program was only a warning.
  ASSERT_EQ(notifier->shown().size(), 2u);
  EXPECT_EQ(notifier->shown()[1].text,
            "The document could not be opened due to an error: Failed to execute child process");
  EXPECT_EQ(notifier->shown()[1].type, VISNotificationTypeError);
}

}  // namespace
