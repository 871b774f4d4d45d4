// test-editor [--keep-open] [--lock-file] FILE
//
// A minimal desktop "application" for tests and the demo, on Qt (QT_QPA_PLATFORM chooses X11
// or Wayland). It reads FILE, shows one window titled "<file name> - Test Editor" (on X11 with
// _NET_WM_PID, as real applications have; on Wayland with the app id "test-editor") and ends
// when the window is closed, on SIGTERM or SIGINT.
//   --keep-open  holds FILE open while the window is open, as some editors do.
//   --lock-file  leaves the lock file ".~lock.<file name>#" beside FILE while open, as office
//                programs do; it does not hold FILE open.
//
// Changing the file, as a user would by typing and saving:
//   - SIGUSR1 appends the line "Edited by Test Editor (n)".
//   - A control file "FILE.test-editor" is read and removed every 50 ms once its last line ends
//     with a line feed (write it whole and wait for its removal before the next); each line is a
//     command: "append TEXT" (appends TEXT and a line feed), "title TEXT" (sets the window
//     title), "close" (ends as if the window had been closed).
// With TEST_EDITOR_LOG set, the editor appends "opened PID PATH", "appended PATH" and
// "closed PID PATH" lines there, so a test can wait for them.
#include <fcntl.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

void note(const std::string& line) {
  const char* path = std::getenv("TEST_EDITOR_LOG");
  if (!path || !*path) return;
  std::ofstream out(path, std::ios::app);
  out << line << "\n";
}

class EditorWindow : public QMainWindow {
 public:
  explicit EditorWindow(std::string file) : file_(std::move(file)) {
    auto* text = new QPlainTextEdit(this);
    std::ifstream in(file_, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    text->setPlainText(QString::fromStdString(content.str()));
    text->setReadOnly(true);
    setCentralWidget(text);
    resize(400, 300);
    setWindowTitle(QFileInfo(QString::fromStdString(file_)).fileName() + " - Test Editor");
  }

  bool appendLine(const std::string& line) {
    std::ofstream out(file_, std::ios::app | std::ios::binary);
    out << line << "\n";
    out.close();
    if (!out) {
      std::cerr << "test-editor: cannot append to " << file_ << "\n";
      return false;
    }
    note("appended " + file_);
    return true;
  }

  // Runs the commands of the control file; true when one of them asks to close.
  bool runControlFile() {
    const std::string control = file_ + ".test-editor";
    std::ifstream in(control, std::ios::binary);
    if (!in) return false;
    std::stringstream text;
    text << in.rdbuf();
    in.close();
    // A file still being written is taken at a later round, once its last line is complete.
    const std::string content = text.str();
    if (content.empty() || content.back() != '\n') return false;
    std::remove(control.c_str());
    std::istringstream reader(content);
    bool close = false;
    for (std::string line; std::getline(reader, line);) {
      if (line.rfind("append ", 0) == 0) {
        appendLine(line.substr(7));
      } else if (line.rfind("title ", 0) == 0) {
        setWindowTitle(QString::fromStdString(line.substr(6)));
      } else if (line == "close") {
        close = true;
      } else if (!line.empty()) {
        std::cerr << "test-editor: unknown command: " << line << "\n";
      }
    }
    return close;
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    QApplication::quit();
  }

 private:
  std::string file_;
};

// A window destroyed by another client (xdotool's windowclose) ends the editor on X11, as the
// close button does; Qt itself would carry on without its window.
class DestroyedWindowFilter : public QAbstractNativeEventFilter {
 public:
  explicit DestroyedWindowFilter(const QWidget& window) : window_(window) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_DESTROY_NOTIFY) return false;
    const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
    if (destroyed->window == static_cast<xcb_window_t>(window_.winId())) QApplication::quit();
    return false;
  }

 private:
  const QWidget& window_;
};

int signalDescriptor() {
  sigset_t signalSet;
  sigemptyset(&signalSet);
  sigaddset(&signalSet, SIGTERM);
  sigaddset(&signalSet, SIGINT);
  sigaddset(&signalSet, SIGUSR1);
  sigprocmask(SIG_BLOCK, &signalSet, nullptr);
  return signalfd(-1, &signalSet, SFD_CLOEXEC | SFD_NONBLOCK);
}

}  // namespace

int main(int argc, char** argv) {
  // Blocked before Qt starts its threads, so that they all leave these signals to the descriptor.
  const int signalFd = signalDescriptor();
  bool keepOpen = false;
  bool lockFile = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--keep-open") {
      keepOpen = true;
    } else if (argument == "--lock-file") {
      lockFile = true;
    } else {
      files.push_back(argument);
    }
  }
  if (files.size() != 1 || signalFd < 0) {
    std::cerr << "usage: test-editor [--keep-open] [--lock-file] FILE\n";
    return 2;
  }
  const std::string file = files.front();
  {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "test-editor: cannot open " << file << "\n";
      return 1;
    }
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName("test-editor");
  QApplication::setDesktopFileName("test-editor");
  int held = keepOpen ? open(file.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  const QFileInfo info(QString::fromStdString(file));
  const std::string lock = (info.absolutePath() + "/.~lock." + info.fileName() + "#").toStdString();
  if (lockFile) std::ofstream(lock) << "Test Editor,test-editor," << getpid() << ";\n";

  EditorWindow window(file);
  window.show();
  DestroyedWindowFilter destroyed(window);
  application.installNativeEventFilter(&destroyed);
  note("opened " + std::to_string(getpid()) + " " + file);

  QSocketNotifier signalNotifier(signalFd, QSocketNotifier::Read);
  int appended = 0;
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
    signalfd_siginfo signal{};
    while (read(signalFd, &signal, sizeof(signal)) == sizeof(signal)) {
      if (signal.ssi_signo == SIGUSR1) {
        window.appendLine("Edited by Test Editor (" + std::to_string(++appended) + ")");
      } else {
        QApplication::quit();
      }
    }
  });
  QTimer control;
  QObject::connect(&control, &QTimer::timeout, [&] {
    if (window.runControlFile()) QApplication::quit();
  });
  control.start(50);

  const int status = application.exec();
  if (held >= 0) close(held);
  if (lockFile) std::remove(lock.c_str());
  note("closed " + std::to_string(getpid()) + " " + file);
  return status;
}
