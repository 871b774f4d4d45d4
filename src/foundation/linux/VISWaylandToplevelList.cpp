#include "foundation/linux/VISWaylandToplevelList.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "ext-foreign-toplevel-list-v1-client.h"
#include "foundation/VISProcessTable.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client.h"

struct VISWaylandToplevelList::Toplevel {
  VISWaylandToplevelList* list = nullptr;
  ext_foreign_toplevel_handle_v1* ext = nullptr;
  zwlr_foreign_toplevel_handle_v1* wlr = nullptr;
  uint32_t number = 0;
  // What the events since the last "done" say; "done" makes it the toplevel's state.
  std::string pendingTitle, pendingAppId;
  bool pendingMinimized = false;
  bool hasTitle = false;
  std::string title, appId;
  bool minimized = false;
  bool committed = false;
  long pid = 0;
  std::string ownerName;
  std::string ownerFor;  // the app id the owner was looked up for
};

namespace {

using Toplevel = VISWaylandToplevelList::Toplevel;
constexpr uint32_t kWlrVersion = 3;

std::string text(const char* value) {
  return value ? value : "";
}

// ext_foreign_toplevel_handle_v1: closed, done, title, app_id, identifier.
const ext_foreign_toplevel_handle_v1_listener kExtHandleListener = {
    [](void* data, ext_foreign_toplevel_handle_v1*) {
      auto* toplevel = static_cast<Toplevel*>(data);
      toplevel->list->close(toplevel);
    },
    [](void* data, ext_foreign_toplevel_handle_v1*) {
      auto* toplevel = static_cast<Toplevel*>(data);
      toplevel->list->commit(toplevel);
    },
    [](void* data, ext_foreign_toplevel_handle_v1*, const char* title) {
      static_cast<Toplevel*>(data)->pendingTitle = text(title);
      static_cast<Toplevel*>(data)->hasTitle = true;
    },
    [](void* data, ext_foreign_toplevel_handle_v1*, const char* appId) {
      static_cast<Toplevel*>(data)->pendingAppId = text(appId);
    },
    [](void*, ext_foreign_toplevel_handle_v1*, const char*) {},
};

// zwlr_foreign_toplevel_handle_v1: title, app_id, output_enter, output_leave, state, done,
// closed, parent.
const zwlr_foreign_toplevel_handle_v1_listener kWlrHandleListener = {
    [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
      static_cast<Toplevel*>(data)->pendingTitle = text(title);
      static_cast<Toplevel*>(data)->hasTitle = true;
    },
    [](void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
      static_cast<Toplevel*>(data)->pendingAppId = text(appId);
    },
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
    [](void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
      bool minimized = false;
      const auto* state = static_cast<const uint32_t*>(states->data);
      for (size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
        if (state[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED) minimized = true;
      }
      static_cast<Toplevel*>(data)->pendingMinimized = minimized;
    },
    [](void* data, zwlr_foreign_toplevel_handle_v1*) {
      auto* toplevel = static_cast<Toplevel*>(data);
      toplevel->list->commit(toplevel);
    },
    [](void* data, zwlr_foreign_toplevel_handle_v1*) {
      auto* toplevel = static_cast<Toplevel*>(data);
      toplevel->list->close(toplevel);
    },
    [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
};

const ext_foreign_toplevel_list_v1_listener kExtListListener = {
    [](void* data, ext_foreign_toplevel_list_v1*, ext_foreign_toplevel_handle_v1* handle) {
      auto* toplevel = new Toplevel;
      toplevel->ext = handle;
      ext_foreign_toplevel_handle_v1_add_listener(handle, &kExtHandleListener, toplevel);
      static_cast<VISWaylandToplevelList*>(data)->announce(toplevel);
    },
    [](void* data, ext_foreign_toplevel_list_v1*) {
      static_cast<VISWaylandToplevelList*>(data)->listFinished();
    },
};

const zwlr_foreign_toplevel_manager_v1_listener kWlrManagerListener = {
    [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
      auto* toplevel = new Toplevel;
      toplevel->wlr = handle;
      zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kWlrHandleListener, toplevel);
      static_cast<VISWaylandToplevelList*>(data)->announce(toplevel);
    },
    [](void* data, zwlr_foreign_toplevel_manager_v1*) {
      static_cast<VISWaylandToplevelList*>(data)->listFinished();
    },
};

const wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
      static_cast<VISWaylandToplevelList*>(data)->global(registry, name, interface, version);
    },
    [](void*, wl_registry*, uint32_t) {},
};

const wl_callback_listener kSyncListener = {
    [](void* data, wl_callback* callback, uint32_t) {
      if (data) *static_cast<bool*>(data) = true;
      wl_callback_destroy(callback);
    },
};

void destroyHandle(Toplevel* toplevel) {
  if (toplevel->ext) ext_foreign_toplevel_handle_v1_destroy(toplevel->ext);
  if (toplevel->wlr) zwlr_foreign_toplevel_handle_v1_destroy(toplevel->wlr);
  toplevel->ext = nullptr;
  toplevel->wlr = nullptr;
}

// The programs an app id may name: "org.example.Editor" is "org.example.Editor" or "Editor".
std::vector<std::string> programsOf(std::string appId) {
  const std::string suffix = ".desktop";
  if (appId.size() > suffix.size() &&
      appId.compare(appId.size() - suffix.size(), suffix.size(), suffix) == 0) {
    appId.resize(appId.size() - suffix.size());
  }
  std::vector<std::string> names{appId};
  const size_t dot = appId.rfind('.');
  if (dot != std::string::npos && dot + 1 < appId.size()) names.push_back(appId.substr(dot + 1));
  return names;
}

}  // namespace

VISWaylandToplevelList::VISWaylandToplevelList(const std::string& displayName, int timeoutMs)
    : ownProcessId_(static_cast<long>(getpid())),
      ownName_(VISProcessTable::executableName(ownProcessId_)) {
  // The compositor's own clients share its socket.
  for (const char* variable : {"WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
    const char* value = std::getenv(variable);
    if (std::strcmp(variable, "WAYLAND_DISPLAY") == 0) value = displayName.c_str();
    if (value && *value) clientEnvironment_.emplace_back(variable, value);
  }
  display_ = wl_display_connect(displayName.empty() ? nullptr : displayName.c_str());
  if (!display_) return;
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  if (!roundtrip(timeoutMs)) return;
  connected_ = true;
  if (extName_) {
    extList_ = static_cast<ext_foreign_toplevel_list_v1*>(
        wl_registry_bind(registry_, extName_, &ext_foreign_toplevel_list_v1_interface, 1));
    ext_foreign_toplevel_list_v1_add_listener(extList_, &kExtListListener, this);
    protocol_ = "ext_foreign_toplevel_list_v1";
  } else if (wlrName_) {
    wlrManager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry_, wlrName_, &zwlr_foreign_toplevel_manager_v1_interface,
                         std::min(wlrVersion_, kWlrVersion)));
    zwlr_foreign_toplevel_manager_v1_add_listener(wlrManager_, &kWlrManagerListener, this);
    protocol_ = "zwlr_foreign_toplevel_manager_v1";
  }
  // The windows there now, each with its first "done", arrive before the answer to this.
  if ((extList_ || wlrManager_) && !roundtrip(timeoutMs)) failed_ = true;
  publish();
  if (failed_) return;
  wakeDescriptor_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeDescriptor_ < 0) return;
  thread_ = std::thread([this] { run(); });
}

VISWaylandToplevelList::~VISWaylandToplevelList() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    (void)!write(wakeDescriptor_, &one, sizeof(one));
    thread_.join();
  }
  if (wakeDescriptor_ >= 0) ::close(wakeDescriptor_);
  if (!display_) return;
  for (auto& toplevel : toplevels_) destroyHandle(toplevel.get());
  if (extList_) {
    ext_foreign_toplevel_list_v1_stop(extList_);
    ext_foreign_toplevel_list_v1_destroy(extList_);
  }
  if (wlrManager_) {
    zwlr_foreign_toplevel_manager_v1_stop(wlrManager_);
    zwlr_foreign_toplevel_manager_v1_destroy(wlrManager_);
  }
  if (registry_) wl_registry_destroy(registry_);
  wl_display_flush(display_);
  wl_display_disconnect(display_);
}

void VISWaylandToplevelList::global(wl_registry*, uint32_t name, const char* interface,
                                    uint32_t version) {
  if (std::strcmp(interface, ext_foreign_toplevel_list_v1_interface.name) == 0) {
    extName_ = name;
    extVersion_ = version;
  } else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
    wlrName_ = name;
    wlrVersion_ = version;
  }
}

void VISWaylandToplevelList::announce(Toplevel* toplevel) {
  toplevel->list = this;
  toplevel->number = nextNumber_++;
  toplevels_.emplace_back(toplevel);
}

void VISWaylandToplevelList::commit(Toplevel* toplevel) {
  toplevel->title = toplevel->pendingTitle;
  toplevel->appId = toplevel->pendingAppId;
  toplevel->minimized = toplevel->pendingMinimized;
  toplevel->committed = true;
  if (toplevel->ownerFor != toplevel->appId || !toplevel->pid) {
    toplevel->ownerFor = toplevel->appId;
    toplevel->pid = VISProcessTable::newestProcessNamed(programsOf(toplevel->appId), ownProcessId_,
                                                        clientEnvironment_);
    if (toplevel->pid) {
      toplevel->ownerName = VISProcessTable::executableName(toplevel->pid);
    } else {
      // The window's title still counts: the agent stands in for a process it cannot name.
      toplevel->pid = ownProcessId_;
      toplevel->ownerName = toplevel->appId.empty() ? ownName_ : toplevel->appId;
    }
  }
  publish();
}

void VISWaylandToplevelList::close(Toplevel* toplevel) {
  destroyHandle(toplevel);
  std::erase_if(toplevels_, [&](const auto& held) { return held.get() == toplevel; });
  publish();
}

void VISWaylandToplevelList::listFinished() {
  // The compositor ended the list (it is shutting down or withdrew the protocol).
  failed_ = true;
}

std::vector<VISWindowInfo> VISWaylandToplevelList::windows(bool onScreenOnly) const {
  std::lock_guard lock(mutex_);
  if (!onScreenOnly) return published_;
  std::vector<VISWindowInfo> shown;
  for (const VISWindowInfo& info : published_) {
    if (info.onScreen) shown.push_back(info);
  }
  return shown;
}

unsigned long VISWaylandToplevelList::changes() const {
  std::lock_guard lock(mutex_);
  return changes_;
}

void VISWaylandToplevelList::publish() {
  std::vector<VISWindowInfo> list;
  for (const auto& toplevel : toplevels_) {
    if (!toplevel->committed) continue;
    VISWindowInfo info;
    info.windowNumber = toplevel->number;
    info.ownerPID = toplevel->pid;
    info.ownerName = toplevel->ownerName;
    if (toplevel->hasTitle) info.name = toplevel->title;
    info.onScreen = !toplevel->minimized;
    list.push_back(std::move(info));
  }
  std::lock_guard lock(mutex_);
  published_ = std::move(list);
  ++changes_;
}

bool VISWaylandToplevelList::roundtrip(int timeoutMs) {
  bool done = false;
  wl_callback* callback = wl_display_sync(display_);
  wl_callback_add_listener(callback, &kSyncListener, &done);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const int descriptor = wl_display_get_fd(display_);
  while (!done) {
    if (wl_display_dispatch_pending(display_) < 0) break;
    if (done) break;
    if (wl_display_prepare_read(display_) != 0) continue;
    if (wl_display_flush(display_) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display_);
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    pollfd readable{descriptor, POLLIN, 0};
    if (left <= 0 || poll(&readable, 1, static_cast<int>(left)) <= 0) {
      wl_display_cancel_read(display_);
      if (left <= 0) break;
      continue;
    }
    if (wl_display_read_events(display_) < 0) break;
  }
  if (!done) {
    // The answer may still come; it must not write into this function's frame then.
    wl_callback_set_user_data(callback, nullptr);
  }
  return done;
}

void VISWaylandToplevelList::run() {
  pollfd descriptors[2] = {{wl_display_get_fd(display_), POLLIN, 0}, {wakeDescriptor_, POLLIN, 0}};
  for (;;) {
    while (wl_display_prepare_read(display_) != 0) {
      if (wl_display_dispatch_pending(display_) < 0) {
        failed_ = true;
        return;
      }
    }
    wl_display_flush(display_);
    const int ready = poll(descriptors, 2, -1);
    if (ready < 0) {
      wl_display_cancel_read(display_);
      if (errno == EINTR) continue;
      failed_ = true;
      return;
    }
    if (descriptors[1].revents) {
      wl_display_cancel_read(display_);
      return;
    }
    if (descriptors[0].revents & POLLIN) {
      if (wl_display_read_events(display_) < 0) {
        failed_ = true;
        return;
      }
    } else {
      wl_display_cancel_read(display_);
      if (descriptors[0].revents & (POLLERR | POLLHUP)) {
        failed_ = true;
        return;
      }
    }
    if (wl_display_dispatch_pending(display_) < 0) {
      failed_ = true;
      return;
    }
  }
}
