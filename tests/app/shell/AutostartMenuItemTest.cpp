// The tray's "Start at login" against a temporary configuration folder: the XDG autostart entry
// is written and removed by the item, and the check mark follows the entry.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>

#include "ShellTestSupport.h"
#include "app/qt/VISAutostartMenuItem.h"
#include "support/VISRecordingLog.h"
#include "support/VISScopedEnvironment.h"
#include "support/VISTestFiles.h"

namespace fs = std::filesystem;

namespace {

using vistest::readFile;

// Gives each test empty configuration and program folders, the environment pointing at them, and a
// menu that holds only Quit.
class AutostartMenuItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shellTestApplication();
    // Made here and not as a plain member, because a widget needs the application that the line
    // above provides.
    menuHolder = std::make_unique<QMenu>();
    quit = menu().addAction("Quit");
  }
  fs::path entry() const {
    return fs::path(config.path().toStdString()) / "autostart" / VISAutostartMenuItem::kDesktopId;
  }

  QTemporaryDir config;
  QTemporaryDir bin;
  // The overrides read the paths of the two folders, so they must be declared after them. They are
  // also destroyed first, while the folders still exist.
  vistest::VISScopedEnvironment configHome{"XDG_CONFIG_HOME", config.path().toStdString()};
  // Points at an empty folder, so a launcher installed on the machine does not change the result;
  // a test that wants one writes it there.
  vistest::VISScopedEnvironment binHome{"XDG_BIN_HOME", bin.path().toStdString()};
  QMenu& menu() { return *menuHolder; }
  std::unique_ptr<QMenu> menuHolder;
  // Owned by the menu.
  QAction* quit = nullptr;
};

TEST_F(AutostartMenuItemTest, TheItemWritesAndRemovesTheAutostartEntry) {
  VISAutostartMenuItem item(nullptr, nullptr);
  item.addTo(&menu(), quit);
  ASSERT_NE(item.action(), nullptr);
  EXPECT_EQ(item.action()->text(), "Start at login");
  EXPECT_TRUE(item.action()->isCheckable());
  EXPECT_FALSE(item.action()->isChecked());
  // It stands before Quit.
  auto actions = menu().actions();
  EXPECT_EQ(actions.indexOf(item.action()) + 1, actions.indexOf(quit));

  item.action()->trigger();
  EXPECT_TRUE(item.action()->isChecked());
  std::string text = readFile(entry());
  // rfind with position 0 can match only at the very start, so this checks how the text begins.
  EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\n", 0), 0u) << text;
  // Without an installed launcher the session starts this executable.
  EXPECT_NE(
      text.find(
          "Exec=" +
          VISAutostartMenuItem::execValue(QCoreApplication::applicationFilePath()).toStdString() +
          "\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("X-GNOME-Autostart-enabled=true\n"), std::string::npos) << text;

  // Switching off deletes the file instead of leaving an entry marked as disabled.
  item.action()->trigger();
  EXPECT_FALSE(item.action()->isChecked());
  EXPECT_FALSE(fs::exists(entry()));
}

TEST_F(AutostartMenuItemTest, TheInstalledLauncherIsWhatTheSessionStarts) {
  const fs::path launcher = fs::path(bin.path().toStdString()) / "orvia-desktop-agent";
  vistest::writeFile(launcher, "#!/bin/sh\n");
  // A newly written file has no execute permission, which an installed launcher would have.
  fs::permissions(launcher, fs::perms::owner_all);
  VISAutostartMenuItem item(nullptr, nullptr);
  item.addTo(&menu(), quit);
  item.action()->trigger();
  // The newline right behind the path shows that nothing follows it, neither a quote nor an
  // argument.
  EXPECT_NE(readFile(entry()).find("Exec=" + launcher.string() + "\n"), std::string::npos)
      << readFile(entry());
}

// The check mark shows the entry as it is when the menu opens: written by scripts/install,
// removed, or switched off by the desktop.
TEST_F(AutostartMenuItemTest, TheCheckMarkFollowsTheEntry) {
  vistest::writeFile(entry(), "[Desktop Entry]\nType=Application\nExec=orvia-desktop-agent\n");
  VISAutostartMenuItem item(nullptr, nullptr);
  item.addTo(&menu(), quit);
  // Checked without opening the menu: the entry is already read by the time the item has been
  // added.
  EXPECT_TRUE(item.action()->isChecked());

  fs::remove(entry());
  Q_EMIT menu().aboutToShow();
  EXPECT_FALSE(item.action()->isChecked());

  // The file exists but counts as off, so the item has to read the entry and not just test for its
  // presence.
  vistest::writeFile(entry(), "[Desktop Entry]\nType=Application\nHidden=true\n");
  Q_EMIT menu().aboutToShow();
  EXPECT_FALSE(item.action()->isChecked());
  // Switching on replaces the switched-off entry.
  item.action()->trigger();
  EXPECT_TRUE(item.action()->isChecked());
  // The old line must be gone, which shows that the entry is written anew and not appended to.
  EXPECT_EQ(readFile(entry()).find("Hidden=true"), std::string::npos);
}

TEST_F(AutostartMenuItemTest, AnEntryThatCannotBeWrittenLeavesTheItemOffAndSaysWhy) {
  // A file where the autostart folder should be.
  vistest::writeFile(fs::path(config.path().toStdString()) / "autostart", "not a folder");
  auto log = std::make_shared<vistest::VISRecordingLog>();
  VISAutostartMenuItem item(nullptr, log);
  item.addTo(&menu(), quit);
  item.action()->trigger();
  // Triggering a checkable action sets its mark before the handler runs, so after the failed write
  // the item has to take the mark back.
  EXPECT_FALSE(item.action()->isChecked());
  EXPECT_NE(log->messages().find("Start at login could not be switched on: the entry "),
            std::string::npos)
      << log->messages();
}

// A program path and the Exec value expected for it.
struct ExecCase {
  const char* program;
  const char* exec;
};

TEST(AutostartExecValueTest, ProgramPathsAreQuotedByTheEntryRules) {
  // Two layers of escaping apply. Inside quotes a backslash goes before a quote, dollar sign,
  // backtick or backslash, and then each backslash is doubled. So a quote in the path ends up
  // behind two backslashes, and a single backslash becomes four.
  for (const ExecCase& c : {
           // A path without special characters stays unquoted; a space alone brings the quotes but
           // no backslashes.
           ExecCase{"/home/ann/.local/bin/orvia-desktop-agent",
                    "/home/ann/.local/bin/orvia-desktop-agent"},
           ExecCase{"/home/Ann Smith/bin/agent", "\"/home/Ann Smith/bin/agent\""},
           ExecCase{"/home/a\"b/agent", "\"/home/a\\\\\"b/agent\""},
           ExecCase{"/home/$x`id`/agent", "\"/home/\\\\$x\\\\`id\\\\`/agent\""},
           ExecCase{"/home/back\\slash/agent", "\"/home/back\\\\\\\\slash/agent\""},
       }) {
    EXPECT_EQ(VISAutostartMenuItem::execValue(c.program).toStdString(), c.exec) << c.program;
  }
}

}  // namespace
