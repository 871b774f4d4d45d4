// The agent's process: one instance per user, resident in the tray, fed with varnorvia URIs.
#include <QApplication>
#include <QMetaObject>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/qt/AppDelegate.h"
#include "app/qt/VISQtMainThread.h"
#include "app/qt/VISQuitSignals.h"
#include "app/qt/VISSingleInstance.h"
#include "foundation/VISSystemWrapper.h"

namespace {
// Without any display the agent still serves the browser: Qt runs on its offscreen platform.
// An X display that cannot be reached (a stale DISPLAY in an ssh or service session) falls back
// to it too, where Qt alone would abort and the browser's URI would be lost.
void chooseHeadlessPlatformWhenNeeded() {
  if (std::getenv("QT_QPA_PLATFORM")) return;
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (wayland && *wayland) return;
  setenv("QT_QPA_PLATFORM", display && *display ? "xcb;offscreen" : "offscreen", 1);
}

// The text handed to a running agent: the single varnorvia argument, or empty text when the
// agent was started without one; none for any other argument list (that start runs on its own).
std::optional<std::string> messageForRunningInstance(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1) return std::string();
  if (arguments.size() != 2) return std::nullopt;
  QUrl url(QString::fromStdString(arguments[1]));
  if (url.scheme().compare("varnorvia", Qt::CaseInsensitive) != 0) return std::nullopt;
  return arguments[1];
}
}  // namespace

int main(int argc, char* argv[]) {
  chooseHeadlessPlatformWhenNeeded();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Orvia Desktop Agent");
  QApplication::setOrganizationName("Varn International Software");
  QApplication::setQuitOnLastWindowClosed(false);

  auto message = messageForRunningInstance(VISSystemWrapper().commandLineArguments());
  if (message && VISSingleInstance::forwardToRunningInstance(*message)) return EXIT_SUCCESS;

  VISSingleInstance instance;
  std::string problem;
  switch (instance.becomePrimary(&problem)) {
    case VISSingleInstance::Role::kSecondary:
      // Another agent took the channel between the first attempt and now.
      if (message && VISSingleInstance::forwardToRunningInstance(*message)) return EXIT_SUCCESS;
      std::fprintf(stderr, "Orvia Desktop Agent is already running\n");
      return EXIT_FAILURE;
    case VISSingleInstance::Role::kFailed:
      std::fprintf(stderr, "Orvia Desktop Agent: no single-instance channel (%s)\n",
                   problem.c_str());
      break;
    case VISSingleInstance::Role::kPrimary:
      break;
  }

  auto mainThread = std::make_shared<VISQtMainThread>();
  AppDelegate delegate(mainThread);
  QObject::connect(&instance, &VISSingleInstance::messageReceived, &delegate,
                   [&delegate](const QString& uri) { delegate.handleURLEvent(uri.toStdString()); });

  VISQuitSignals quitSignals;
  if (!quitSignals.install()) std::fprintf(stderr, "Orvia Desktop Agent: no signal handling\n");
  QObject::connect(&quitSignals, &VISQuitSignals::quitRequested, &delegate,
                   [&delegate](int) { delegate.handleQuitEvent(); });
  // The desktop session is ending.
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate,
                   [&delegate](QSessionManager&) { delegate.handleQuitEvent(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate,
                   [&delegate] { delegate.applicationWillTerminate(); });

  QMetaObject::invokeMethod(
      &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); }, Qt::QueuedConnection);
  // Served only now: a later start acknowledged while the delegate was still being built would
  // lose its URI, and one queued before the launch event would run before the launch. Later
  // starts that came meanwhile wait in the channel until its thread runs.
  instance.serveOnOwnThread();
  return QApplication::exec();
}
