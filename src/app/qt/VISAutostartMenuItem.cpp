#include "app/qt/VISAutostartMenuItem.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>
#include <QSaveFile>

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISLogging.h"

namespace {

// An absolute folder of the XDG variable, else HOME's folder below it.
QString xdgFolder(const char* variable, const char* belowHome) {
  QString value = qEnvironmentVariable(variable);
  if (value.startsWith('/')) return value;
  return QDir::homePath() + "/" + belowHome;
}

// Other entry values escape only their backslashes.
QString escaped(QString value) {
  return value.replace('\\', "\\\\");
}

}  // namespace

VISAutostartMenuItem::VISAutostartMenuItem(std::shared_ptr<VISApplicationWrappers> application,
                                           std::shared_ptr<VISLogging> log, QObject* parent)
    : QObject(parent), application_(std::move(application)), log_(std::move(log)) {}

void VISAutostartMenuItem::addTo(QMenu* menu, QAction* before) {
  if (!menu || action_) return;
  action_ = new QAction(kTitle, menu);
  action_->setObjectName("startAtLoginMenuItem");
  action_->setCheckable(true);
  menu->insertAction(before, action_);
  refresh();
  connect(action_, &QAction::toggled, this, &VISAutostartMenuItem::toggled);
  connect(menu, &QMenu::aboutToShow, this, &VISAutostartMenuItem::refresh);
}

QString VISAutostartMenuItem::entryPath() {
  return xdgFolder("XDG_CONFIG_HOME", ".config") + "/autostart/" + kDesktopId;
}

QString VISAutostartMenuItem::program() {
  QString bin = qEnvironmentVariable("XDG_BIN_HOME");
  if (!bin.startsWith('/')) bin = QDir::homePath() + "/.local/bin";
  QFileInfo launcher(bin + "/orvia-desktop-agent");
  if (launcher.exists() && launcher.isExecutable()) return launcher.filePath();
  return QCoreApplication::applicationFilePath();
}

QString VISAutostartMenuItem::execValue(const QString& program) {
  static const QRegularExpression plain("^[A-Za-z0-9_./+,:@=-]+$");
  if (plain.match(program).hasMatch()) return program;
  QString text = program;
  text.replace('\\', "\\\\").replace('"', "\\\"").replace('`', "\\`").replace('$', "\\$");
  // The entry's string rules take one more level of backslashes.
  text.replace('\\', "\\\\");
  return '"' + text + '"';
}

bool VISAutostartMenuItem::isOn() const {
  QFile entry(entryPath());
  if (!entry.open(QIODevice::ReadOnly)) return false;
  // A desktop switches an entry off with these rather than removing it.
  const QString text = QString::fromUtf8(entry.read(64 * 1024));
  static const QRegularExpression off("^(Hidden=true|X-GNOME-Autostart-enabled=false)\\s*$",
                                      QRegularExpression::MultilineOption);
  return !off.match(text).hasMatch();
}

QString VISAutostartMenuItem::entryText() const {
  const QString launcher = program();
  QString icon;
  if (application_) {
    icon = QString::fromStdString(
        (application_->appPath() / "Contents" / "Resources" / "Varn Icon20.png").string());
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=Orvia Desktop Agent\n"
         "Comment=Starts the Orvia Desktop Agent with the desktop session\n"
         "Exec=" +
         execValue(launcher) + "\nTryExec=" + escaped(launcher) + "\nIcon=" + escaped(icon) +
         "\nTerminal=false\n"
         "NoDisplay=true\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool VISAutostartMenuItem::setOn(bool on, std::string* problem) {
  const QString path = entryPath();
  if (!on) {
    if (!QFile::exists(path) || QFile::remove(path)) return true;
    if (problem) *problem = "the entry " + path.toStdString() + " cannot be removed";
    return false;
  }
  QString folder = QFileInfo(path).absolutePath();
  QSaveFile entry(path);
  if (!QDir().mkpath(folder) || !entry.open(QIODevice::WriteOnly) ||
      entry.write(entryText().toUtf8()) < 0 || !entry.commit()) {
    if (problem) {
      *problem = "the entry " + path.toStdString() + " cannot be written" +
                 (entry.errorString().isEmpty() ? "" : ": " + entry.errorString().toStdString());
    }
    return false;
  }
  return true;
}

void VISAutostartMenuItem::refresh() {
  if (!action_) return;
  QSignalBlocker quiet(action_);
  action_->setChecked(isOn());
}

void VISAutostartMenuItem::toggled(bool on) {
  std::string problem;
  if (setOn(on, &problem)) {
    if (log_) {
      log_->writeLogEntry(
          on ? "Start at login: on (" + entryPath().toStdString() + ")" : "Start at login: off", 0);
    }
  } else if (log_) {
    log_->writeLogEntry(
        "Start at login could not be switched " + std::string(on ? "on" : "off") + ": " + problem,
        0);
  }
  refresh();
}
