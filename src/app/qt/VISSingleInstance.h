#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

class QLocalServer;
class QLocalSocket;
class QThread;

// One agent per user. The first instance owns the name kServiceName on the session bus (when
// there is one) and a local socket in $XDG_RUNTIME_DIR (always, so it works without a bus); a
// later start hands its URI over one of them and ends. The channel is served on a thread of
// its own, so a later start gets its answer while the main thread runs a long command (a
// login); receivers in other threads get messageReceived queued.
class VISSingleInstance : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kServiceName = "com.VarnInternationalSoftware.OrviaDesktopAgent";
  static constexpr const char* kObjectPath = "/com/VarnInternationalSoftware/OrviaDesktopAgent";
  static constexpr const char* kInterfaceName = "com.VarnInternationalSoftware.OrviaDesktopAgent";
  static constexpr const char* kSocketName = "orvia-desktop-agent.socket";
  static constexpr int kTimeoutMs = 5000;
  // The most bytes of one message line with its line feed (so a URI of up to 262 143 bytes);
  // a longer line is no URI from a browser: it is refused whole and the connection dropped.
  static constexpr qint64 kMaximumMessageLength = 256 * 1024;
  // The message that asks the running instance to quit. It is no URI, and a browser only ever
  // starts the agent with a varnorvia URI, so no page can send it.
  static constexpr const char* kQuitMessage = "--quit";

  enum class Role { kPrimary, kSecondary, kFailed };
  enum class QuitResult { kNoneRunning, kEnded, kStillRunning };

  explicit VISSingleInstance(QObject* parent = nullptr);
  ~VISSingleInstance() override;

  // $XDG_RUNTIME_DIR/<kSocketName>; without XDG_RUNTIME_DIR a per-user name in the temporary
  // folder.
  static QString socketPath();

  // Hands the text (a URI, or empty for "show yourself") to a running instance. True when one
  // took it.
  static bool forwardToRunningInstance(const std::string& message);
  // Asks a running instance to quit, then waits at most `wait` for it to end (its lock to be
  // released).
  static QuitResult askRunningInstanceToQuit(std::chrono::milliseconds wait);
  // Whether an instance holds the channel now.
  static bool instanceIsRunning();

  // Takes the channel. kSecondary: another instance owns it (forward to it instead).
  Role becomePrimary(std::string* problem = nullptr);
  bool ownsBusName() const { return ownsBusName_; }
  // Moves the channel onto its own thread. Call from the thread that made the object; the
  // destructor (on that thread too) stops it.
  void serveOnOwnThread();

 Q_SIGNALS:
  void messageReceived(const QString& message);
  // A later start asked this instance to quit (kQuitMessage).
  void quitRequested();

 public Q_SLOTS:
  // The bus method a later start calls.
  Q_SCRIPTABLE void OpenURL(const QString& uri);

 private:
  // True when delivered; `tryOthers` false when the owner may still get it (no reply in time).
  static bool forwardOverBus(const std::string& message, bool* tryOthers);
  static bool forwardOverSocket(const std::string& message);
  // An exclusive lock next to the socket: whoever holds it is the primary instance.
  bool takeLock();
  void closeChannel();
  bool listenOnSocket(std::string* problem);
  void acceptConnection();
  void readFrom(QLocalSocket* socket);
  static bool peerIsSameUser(QLocalSocket* socket);
  static QString lockPath();
  void deliver(const QString& message);

  QLocalServer* server_ = nullptr;
  bool ownsBusName_ = false;
  int lockFd_ = -1;
  std::unique_ptr<QThread> thread_;
  QThread* originThread_ = nullptr;
};
