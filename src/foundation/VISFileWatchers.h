#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

class VISLogging;

// Reports the saves of files: a file written and closed, or another file moved in under its name
// (how most editors save). The folder is watched, not the file, so a save that replaces the file
// is seen as well. Callable from any thread; the callbacks run on the watcher's own thread.
class VISFileWatchers {
 public:
  using WatchId = uint64_t;
  using Callback = std::function<void()>;

  // The platform's watcher (the platform's sources provide it).
  static std::shared_ptr<VISFileWatchers> make(std::shared_ptr<VISLogging> log);

  virtual ~VISFileWatchers() = default;
  // Calls onSave after every save of the file until unwatch. Fails when its folder cannot be
  // watched (gone, or the watch limit of the system reached).
  [[nodiscard]] virtual bool watch(const VISPath& file, Callback onSave, WatchId* id,
                                   VISError* error = nullptr) = 0;
  // Once this returns no new callback of the watch starts; one under way may still finish.
  virtual void unwatch(WatchId id) = 0;
};
