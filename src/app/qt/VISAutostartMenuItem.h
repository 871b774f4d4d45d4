#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>

class QAction;
class QMenu;
class VISApplicationWrappers;
class VISLogging;

// The tray menu's checkable "Start at login": on, the desktop session starts the agent through an
// XDG autostart entry ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart), the same entry that
// scripts/install --autostart writes; off, the entry is gone. The check mark follows the entry
// each time the menu opens, so a change made meanwhile by the script shows.
class VISAutostartMenuItem : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "Start at login";
  static constexpr const char* kDesktopId =
      "com.VarnInternationalSoftware.OrviaDesktopAgent.desktop";

  VISAutostartMenuItem(std::shared_ptr<VISApplicationWrappers> application,
                       std::shared_ptr<VISLogging> log, QObject* parent = nullptr);

  // Puts the item into the menu before `before` (at the end when that is null).
  void addTo(QMenu* menu, QAction* before);
  QAction* action() const { return action_; }

  static QString entryPath();
  // What the session starts: the launcher scripts/install made, when there is one, else this
  // executable.
  static QString program();
  // A program path as an entry's Exec value: bare when nothing in it needs quoting, else quoted
  // by the desktop entry rules.
  static QString execValue(const QString& program);

  bool isOn() const;
  // Writes or removes the entry; the reason in `problem` when that fails.
  [[nodiscard]] bool setOn(bool on, std::string* problem = nullptr);

 private:
  QString entryText() const;
  void refresh();
  void toggled(bool on);

  std::shared_ptr<VISApplicationWrappers> application_;
  std::shared_ptr<VISLogging> log_;
  QAction* action_ = nullptr;
};
