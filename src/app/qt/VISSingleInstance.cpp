/*
 * Decides which process is the agent and carries messages from later starts to it. The primary
 * takes a file lock, then the bus name, then the local socket; a sender tries the bus first and
 * the socket second. On the receiving side both ways meet in deliver, which separates the quit
 * message from everything else. The lock file descriptor stays open for the object's life, and
 * other processes test that lock to see whether an agent is running.
 */
#include "app/qt/VISSingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <thread>

namespace {
constexpr const char* kAcknowledgement = "OK\n";

// A URI never holds a line break; one inside would split the message.
QByteArray line(const std::string& message) {
  QByteArray bytes = QByteArray::fromStdString(message);
  bytes.replace('\n', "%0A").replace('\r', "%0D");
  return bytes + '\n';
}
}  // namespace

VISSingleInstance::VISSingleInstance(QObject* parent) : QObject(parent) {}

VISSingleInstance::~VISSingleInstance() {
  if (thread_) {
    // The channel's sockets belong to its thread: they are closed there, then the object comes
    // back to this thread to be destroyed.
    QMetaObject::invokeMethod(
        this,
        [this] {
          closeChannel();
          // Qt lets an object be moved only from the thread it currently lives in, so this step
          // has to run there too.
          moveToThread(originThread_);
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
  }
  // Does the work when no thread was started; after the branch above it finds nothing left to
  // close.
  closeChannel();
  // Released last, so instanceIsRunning stays true until the channel is gone.
  if (lockFd_ >= 0) ::close(lockFd_);
}

void VISSingleInstance::serveOnOwnThread() {
  if (thread_) return;
  originThread_ = thread();
  thread_ = std::make_unique<QThread>();
  thread_->setObjectName("SingleInstanceChannel");
  // The server moves along as a child of this object. Qt refuses to move an object that has a
  // parent itself, so an instance served this way must be made without one.
  moveToThread(thread_.get());
  thread_->start();
}

void VISSingleInstance::closeChannel() {
  delete server_;
  server_ = nullptr;
  if (ownsBusName_) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(kObjectPath);
    bus.unregisterService(kServiceName);
    ownsBusName_ = false;
  }
}

QString VISSingleInstance::socketPath() {
  QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime + "/" + kSocketName;
  // For user id 1000 the name ends in "orvia-desktop-agent.socket-1000", which keeps users apart
  // in a shared folder.
  return QDir::tempPath() + QString("/%1-%2").arg(kSocketName).arg(::getuid());
}

bool VISSingleInstance::forwardToRunningInstance(const std::string& message) {
  bool tryOthers = true;
  if (forwardOverBus(message, &tryOthers)) return true;
  // A call that timed out may still be delivered: sending it again could run it twice.
  return tryOthers && forwardOverSocket(message);
}

VISSingleInstance::QuitResult VISSingleInstance::askRunningInstanceToQuit(
    std::chrono::milliseconds wait) {
  if (!forwardToRunningInstance(kQuitMessage)) {
    // Nobody took the message: either there is no instance, or one holds the lock without
    // answering.
    return instanceIsRunning() ? QuitResult::kStillRunning : QuitResult::kNoneRunning;
  }
  auto deadline = std::chrono::steady_clock::now() + wait;
  // The state is checked before the deadline, so even a wait of zero looks once. With a wait of
  // 120 ms the checks fall at about 0, 50, 100 and 150 ms, and the last one gives up.
  while (instanceIsRunning()) {
    if (std::chrono::steady_clock::now() >= deadline) return QuitResult::kStillRunning;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return QuitResult::kEnded;
}

bool VISSingleInstance::instanceIsRunning() {
  QByteArray path = QFile::encodeName(lockPath());
  // Opened without O_CREAT, so that asking never leaves a lock file behind.
  int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    // Getting the lock proves that nobody held it; closing the descriptor gives it up again at
    // once.
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
  }
  // Without a lock file the instance still owns its bus name or answers on its socket.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected() && bus.interface() &&
      bus.interface()->isServiceRegistered(kServiceName).value()) {
    return true;
  }
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  return socket.waitForConnected(kTimeoutMs);
}

QString VISSingleInstance::lockPath() {
  return socketPath() + ".lock";
}

bool VISSingleInstance::forwardOverBus(const std::string& message, bool* tryOthers) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  if (!bus.interface()->isServiceRegistered(kServiceName).value()) return false;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kServiceName, kObjectPath, kInterfaceName, "OpenURL");
  call << QString::fromStdString(message);
  QDBusMessage reply = bus.call(call, QDBus::Block, kTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  // Only a missing reply leaves delivery uncertain. After any other error tryOthers stays true and
  // the socket is tried.
  if (reply.errorName() == "org.freedesktop.DBus.Error.NoReply" ||
      reply.errorName() == "org.freedesktop.DBus.Error.Timeout") {
    *tryOthers = false;
  }
  return false;
}

bool VISSingleInstance::forwardOverSocket(const std::string& message) {
  QLocalSocket socket;
  socket.connectToServer(socketPath());
  if (!socket.waitForConnected(kTimeoutMs)) return false;
  socket.write(line(message));
  if (!socket.waitForBytesWritten(kTimeoutMs)) return false;
  // The running instance answers once it has taken the message.
  QByteArray answer;
  while (!answer.contains('\n') && socket.waitForReadyRead(kTimeoutMs)) answer += socket.readAll();
  // A connection dropped without an answer leaves this empty and counts as not delivered.
  return answer == kAcknowledgement;
}

VISSingleInstance::Role VISSingleInstance::becomePrimary(std::string* problem) {
  if (!takeLock()) return Role::kSecondary;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (bus.isConnected()) {
    if (!bus.registerService(kServiceName)) return Role::kSecondary;
    ownsBusName_ = true;
    // Exports only slots marked Q_SCRIPTABLE, which here is OpenURL.
    bus.registerObject(kObjectPath, kInterfaceName, this, QDBusConnection::ExportScriptableSlots);
  }
  // One working channel is enough. With the bus name owned, a socket failure still gives kPrimary,
  // although `problem` may then hold the socket's error.
  if (listenOnSocket(problem) || ownsBusName_) return Role::kPrimary;
  return Role::kFailed;
}

bool VISSingleInstance::takeLock() {
  QByteArray path = QFile::encodeName(lockPath());
  lockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  // Without a lock file the socket and the bus name still keep a second agent out.
  if (lockFd_ < 0) return true;
  // The kernel drops the lock when the process ends, however it ends.
  return ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0;
}

bool VISSingleInstance::listenOnSocket(std::string* problem) {
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &VISSingleInstance::acceptConnection);
  QString path = socketPath();
  // Holding the lock, any socket file there was left by an agent that did not end cleanly.
  if (lockFd_ >= 0) QLocalServer::removeServer(path);
  if (server_->listen(path)) return true;
  if (problem) *problem = server_->errorString().toStdString();
  return false;
}

void VISSingleInstance::acceptConnection() {
  // One signal may stand for several waiting connections, so the queue is emptied.
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsSameUser(socket)) {
      socket->abort();
      continue;
    }
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    // Bytes may have arrived before readyRead was connected, and no further signal need come for
    // them.
    readFrom(socket);
  }
}

void VISSingleInstance::readFrom(QLocalSocket* socket) {
  // Peeking leaves an incomplete line in the buffer until the rest arrives. A line feed at index
  // 262143 is the last one accepted; 262144 bytes without one end the connection.
  qsizetype end = socket->peek(kMaximumMessageLength).indexOf('\n');
  if (end < 0) {
    // A longer message is refused whole: a part of it must never run.
    if (socket->bytesAvailable() >= kMaximumMessageLength) socket->abort();
    return;
  }
  // For "--quit\n" end is 6: seven bytes are read and the line feed is cut off.
  QByteArray message = socket->read(end + 1);
  message.chop(1);
  // Acknowledged before delivery, so the sender does not wait for what the receivers do with the
  // message.
  socket->write(kAcknowledgement);
  socket->flush();
  socket->disconnectFromServer();
  deliver(QString::fromUtf8(message));
}

void VISSingleInstance::deliver(const QString& message) {
  if (message == kQuitMessage) {
    Q_EMIT quitRequested();
  } else {
    Q_EMIT messageReceived(message);
  }
}

bool VISSingleInstance::peerIsSameUser(QLocalSocket* socket) {
  struct ucred credentials {};
  socklen_t length = sizeof(credentials);
  // The kernel supplies the peer's user id, not the peer itself; if it cannot be read, the
  // connection is refused.
  if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED,
                   &credentials, &length) != 0) {
    return false;
  }
  return credentials.uid == ::getuid();
}

void VISSingleInstance::OpenURL(const QString& uri) {
  deliver(uri);
}
