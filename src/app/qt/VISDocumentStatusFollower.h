#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <functional>
#include <memory>

#include "jobs/VISDocumentStatusBoard.h"

// Runs `refresh` on the Qt main thread after the board has changed, once for a burst of
// changes, for as long as *alive holds. The board reports from any thread; *alive is read and
// cleared on the main thread only.
inline void followDocumentStatusBoard(VISDocumentStatusBoard& board, std::shared_ptr<bool> alive,
                                      std::function<void()> refresh) {
  auto queued = std::make_shared<std::atomic<bool>>(false);
  board.addObserver([alive, queued, refresh] {
    if (queued->exchange(true)) return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [alive, queued, refresh] {
          queued->store(false);
          if (*alive) refresh();
        },
        Qt::QueuedConnection);
  });
}
