#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP (the session or terminal ending) as the quit event: the handler
// only writes the signal number into a socket pair, and the Qt loop reads it on the main thread.
class VISQuitSignals : public QObject {
  Q_OBJECT

 public:
  explicit VISQuitSignals(QObject* parent = nullptr);
  ~VISQuitSignals() override;

  // False when the socket pair or a handler could not be set up.
  bool install();

 Q_SIGNALS:
  void quitRequested(int signalNumber);

 private:
  void readSignal();

  QSocketNotifier* notifier_ = nullptr;
};
