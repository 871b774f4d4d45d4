/*
 * Carries a signal from the handler to the Qt loop through a socket pair: onSignal writes one
 * byte, the notifier sees it, and readSignal emits it as quitRequested. The pair is shared by the
 * whole process, because a plain signal handler has no object to work on.
 */
#include "app/qt/VISQuitSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>

namespace {
// The handler writes to [0] and the Qt loop reads from [1]; -1 means not installed.
int signalSockets[2] = {-1, -1};
constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int signalNumber) {
  // The interrupted code may be about to read errno, which write can change.
  int savedErrno = errno;
  unsigned char byte = static_cast<unsigned char>(signalNumber);
  // Only async-signal-safe calls here; a full pipe just drops a repeated request.
  [[maybe_unused]] ssize_t written = ::write(signalSockets[0], &byte, 1);
  errno = savedErrno;
}
}  // namespace

VISQuitSignals::VISQuitSignals(QObject* parent) : QObject(parent) {}

VISQuitSignals::~VISQuitSignals() {
  if (signalSockets[0] < 0) return;
  // The handlers go first, so that no signal writes to a closed descriptor; the notifier goes
  // before the socket it watches.
  for (int signalNumber : kQuitSignals) std::signal(signalNumber, SIG_DFL);
  delete notifier_;
  ::close(signalSockets[0]);
  ::close(signalSockets[1]);
  signalSockets[0] = signalSockets[1] = -1;
}

bool VISQuitSignals::install() {
  if (signalSockets[0] >= 0) return true;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0) return false;
  ::fcntl(signalSockets[0], F_SETFL, O_NONBLOCK);
  notifier_ = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &VISQuitSignals::readSignal);
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Handlers come last, when the sockets and the notifier are ready to take a byte.
  for (int signalNumber : kQuitSignals) {
    if (::sigaction(signalNumber, &action, nullptr) != 0) return false;
  }
  return true;
}

void VISQuitSignals::readSignal() {
  unsigned char byte = 0;
  if (::read(signalSockets[1], &byte, 1) == 1) Q_EMIT quitRequested(byte);
}
