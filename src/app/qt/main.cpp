// The agent's process: one instance per user, resident in the tray, fed with varnorvia URIs.
#include <QApplication>
#include <QMetaObject>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/AppDelegate.h"
#include "app/qt/VISQtMainThread.h"
#include "app/qt/VISQuitSignals.h"
#include "app/qt/VISSingleInstance.h"
#include "foundation/VISApplicationWrapper.h"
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

constexpr int kUsageStatus = 2;
// How long --quit waits for the running agent to end; the agent itself gives a login under way
// about a second.
constexpr std::chrono::seconds kQuitWait{20};

constexpr const char* kUsage =
    "Usage: orvia-desktop-agent [VARNORVIA-URI]\n"
    "       orvia-desktop-agent --quit | --help | --version\n"
    "\n"
    "Connects the Orvia web pages to the programs on this desktop. The browser starts it with a\n"
    "varnorvia:// URI (a running agent takes the URI over); started without one it waits in the\n"
    "system tray, or shows the window of the agent already running.\n"
    "\n"
    "  --quit     ask the running agent to quit and wait until it has ended\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

bool isVarnOrviaURI(const std::string& argument) {
  QUrl url(QString::fromStdString(argument));
  return url.scheme().compare("varnorvia", Qt::CaseInsensitive) == 0;
}

// What an argument list asks for before anything starts: none when the agent is to run.
std::optional<int> handleOptions(const std::vector<std::string>& arguments) {
  std::vector<std::string> given(arguments.begin() + std::min<std::size_t>(1, arguments.size()),
                                 arguments.end());
  auto has = [&](std::initializer_list<const char*> names) {
    return std::any_of(given.begin(), given.end(), [&](const std::string& argument) {
      return std::any_of(names.begin(), names.end(),
                         [&](const char* name) { return argument == name; });
    });
  };
  if (has({"--help", "-h"})) {
    std::fputs(kUsage, stdout);
    return EXIT_SUCCESS;
  }
  if (has({"--version"})) {
    std::printf("%s\n", VISApplicationWrapper().appNameAndVersion().c_str());
    return EXIT_SUCCESS;
  }
  if (given.size() == 1 && given[0] == VISSingleInstance::kQuitMessage) return std::nullopt;
  for (const std::string& argument : given) {
    if (isVarnOrviaURI(argument)) continue;
    std::fprintf(stderr, "orvia-desktop-agent: unknown argument: %s\n%s", argument.c_str(), kUsage);
    return kUsageStatus;
  }
  return std::nullopt;
}

// --quit: ends the running agent, so that it can be removed or replaced.
int quitRunningInstance() {
  switch (VISSingleInstance::askRunningInstanceToQuit(kQuitWait)) {
    case VISSingleInstance::QuitResult::kNoneRunning:
      std::printf("No Orvia Desktop Agent is running\n");
      return EXIT_SUCCESS;
    case VISSingleInstance::QuitResult::kEnded:
      std::printf("The Orvia Desktop Agent has quit\n");
      return EXIT_SUCCESS;
    case VISSingleInstance::QuitResult::kStillRunning:
      break;
  }
  std::fprintf(stderr, "orvia-desktop-agent: the running agent did not quit within %llds\n",
               static_cast<long long>(kQuitWait.count()));
  return EXIT_FAILURE;
}

// The text handed to a running agent: the single varnorvia argument, or empty text when the
// agent was started without one; none for any other argument list (that start runs on its own).
std::optional<std::string> messageForRunningInstance(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1) return std::string();
  if (arguments.size() != 2 || !isVarnOrviaURI(arguments[1])) return std::nullopt;
  return arguments[1];
}
}  // namespace

int main(int argc, char* argv[]) {
  const std::vector<std::string> arguments = VISSystemWrapper().commandLineArguments();
  if (auto status = handleOptions(arguments)) return *status;
  const bool quit = arguments.size() == 2 && arguments[1] == VISSingleInstance::kQuitMessage;
  if (quit) {
    // The channel needs no display: a core application serves the bus and the socket.
    QCoreApplication core(argc, argv);
    return quitRunningInstance();
  }
  chooseHeadlessPlatformWhenNeeded();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Orvia Desktop Agent");
  QApplication::setOrganizationName("Varn International Software");
  QApplication::setQuitOnLastWindowClosed(false);

  auto message = messageForRunningInstance(arguments);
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
  QObject::connect(&instance, &VISSingleInstance::quitRequested, &delegate,
                   [&delegate] { delegate.handleQuitEvent(); });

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
