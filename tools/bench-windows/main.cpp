// bench-windows [WINDOWS] [DOCUMENTS]
//
// What following document windows costs the agent on an X server (run it under
// scripts/with-desktop): another client makes WINDOWS top-level windows (1000), DOCUMENTS of
// them (100) titled with a document's tag, and the document manager tracks those documents
// through the process's window server. Prints
//   - the X requests the agent's connection sends per tick, with no change on the desktop and
//     with one window title changed before every tick,
//   - the CPU time of one tick (median),
//   - the CPU share of the agent while it ticks once a second with nothing changing,
//   - the CPU of one reading of the open-file source for DOCUMENTS documents no window shows:
//     the first (a pass over /proc), later ones while nobody opens the files, and while another
//     process holds them all open.
// A measuring program, not a test: run it on a quiet machine.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/VISLogging.h"
#include "foundation/VISMainThread.h"
#include "foundation/VISSystemWrapper.h"
#include "foundation/VISWindowServers.h"
#include "foundation/linux/VISOpenFileWindowSource.h"
#include "foundation/linux/VISX11Connection.h"
#include "jobs/VISDocumentManager.h"
#include "jobs/VISDocumentManagerNotifications.h"

namespace {

using Clock = std::chrono::steady_clock;

// The ticks are driven by hand; what the manager posts is run after each tick.
class HandDrivenMainThread : public VISMainThread {
 public:
  void post(Task task) override {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  void runSync(Task task) override { task(); }
  TimerId scheduleOnce(std::chrono::milliseconds, Task) override { return ++timers_; }
  TimerId scheduleRepeating(std::chrono::milliseconds, Task) override { return ++timers_; }
  void cancelTimer(TimerId) override {}
  bool isMainThread() const override { return true; }
  void runPending() {
    for (;;) {
      Task task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex mutex_;
  std::deque<Task> tasks_;
  TimerId timers_ = 0;
};

class NullLog : public VISLogging {
 public:
  void writeLogEntry(const std::string&, long) override {}
  void writeLogEntries(const VISLogEntries&, long) override {}
  void writeLogEntry(const std::string&, long, const std::optional<std::string>&) override {}
  std::shared_ptr<VISLogging> createLog(const std::optional<std::string>&,
                                        const std::filesystem::path&,
                                        std::shared_ptr<VISApplicationWrappers>) override {
    return nullptr;
  }
  std::shared_ptr<VISLogging> parentLog() const override { return nullptr; }
  void setParentLog(std::shared_ptr<VISLogging>) override {}
};

class SilentOwner : public VISDocumentManagerNotifications {
 public:
  void documentOpened(std::shared_ptr<VISDocumentManagerItem>) override { ++opened; }
  void documentClosed(std::shared_ptr<VISDocumentManagerItem>) override { ++closed; }
  void documentTimeout(std::shared_ptr<VISDocumentManagerItem>) override {}
  int opened = 0;
  int closed = 0;
};

// The other programs of the desktop, on a connection of their own.
class Desktop {
 public:
  Desktop() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    netWmName_ = atom("_NET_WM_NAME");
    netWmPid_ = atom("_NET_WM_PID");
    utf8_ = atom("UTF8_STRING");
  }
  ~Desktop() { xcb_disconnect(connection_); }
  bool ok() const { return screen_ != nullptr; }

  xcb_window_t addWindow(const std::string& title, uint32_t pid) {
    const xcb_window_t window = xcb_generate_id(connection_);
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, 100, 50, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, 0, nullptr);
    setTitle(window, title);
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, netWmPid_, XCB_ATOM_CARDINAL,
                        32, 1, &pid);
    xcb_map_window(connection_, window);
    return window;
  }
  void setTitle(xcb_window_t window, const std::string& title) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, netWmName_, utf8_, 8,
                        title.size(), title.data());
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, title.size(), title.data());
  }
  void sync() {
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return result;
  }
  xcb_connection_t* connection_;
  xcb_screen_t* screen_ = nullptr;
  xcb_atom_t netWmName_ = 0, netWmPid_ = 0, utf8_ = 0;
};

// The sequence number of the next request on the agent's connection; the difference of two
// readings, less one for the reading itself, is the number of requests sent between them.
unsigned int nextSequence() {
  std::shared_ptr<VISX11Connection> connection = VISX11Connection::shared();
  xcb_connection_t* c = connection->get();
  xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(c);
  free(xcb_get_input_focus_reply(c, cookie, nullptr));
  return cookie.sequence;
}

double processSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

bool windowListed(const std::string& title) {
  for (const VISWindowInfo& info : VISWindowServers::sharedInstance()->windows(false)) {
    if (info.name == title) return true;
  }
  return false;
}

// Until the agent's window list shows the title, for at most 10 seconds.
bool waitUntilListed(const std::string& title) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    if (windowListed(title)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

size_t processCount() {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit)) ++count;
  }
  return count;
}

// The open-file source on its own: documents that no window shows, looked for in /proc.
void benchOpenFiles(int documentCount) {
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/bench-windows-XXXXXX";
  if (!mkdtemp(pattern)) return;
  const fs::path jobs = fs::path(pattern) / "Jobs";
  std::vector<fs::path> files;
  for (int i = 0; i < documentCount; ++i) {
    const fs::path folder = jobs / ("job-" + std::to_string(i)) / "document";
    fs::create_directories(folder);
    char name[64];
    std::snprintf(name, sizeof(name), "Document %03d (ODA-0001).txt", i);
    files.push_back(folder / name);
    std::ofstream(files.back()) << "text\n";
  }
  VISOpenFileWindowSource source([jobs] { return std::optional<fs::path>(jobs); });
  auto reading = [&] {
    const double cpu = processSeconds();
    const size_t listed = source.windows(false, {}).size();
    return std::make_pair(processSeconds() - cpu, listed);
  };
  std::vector<double> unheld, backedOff, held;
  unheld.push_back(reading().first);
  for (int i = 0; i < 30; ++i) backedOff.push_back(reading().first);
  // Another process holds every document open, as editors that keep their file do.
  const pid_t holder = fork();
  if (holder == 0) {
    for (const fs::path& file : files) open(file.c_str(), O_RDONLY);
    pause();
    _exit(0);
  }
  size_t listed = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (listed < files.size() && Clock::now() < deadline) listed = reading().second;
  for (int i = 0; i < 30; ++i) held.push_back(reading().first);
  kill(holder, SIGTERM);
  waitpid(holder, nullptr, 0);
  fs::remove_all(pattern);
  double backedOffMean = 0;
  for (double value : backedOff) backedOffMean += value / backedOff.size();
  std::printf("open files: %d documents no window shows (%zu processes on this machine)\n",
              documentCount, processCount());
  std::printf("  CPU of the first reading                %8.3f ms (a pass over /proc)\n",
              median(unheld) * 1e3);
  std::printf("  CPU of a reading, nobody opened them     %8.3f ms\n", backedOffMean * 1e3);
  std::printf("  CPU of a reading, all held open          %8.3f ms (%zu listed)\n",
              median(held) * 1e3, listed);
}

}  // namespace

int main(int argc, char** argv) {
  const int windowCount = argc > 1 ? std::atoi(argv[1]) : 1000;
  const int documentCount = argc > 2 ? std::atoi(argv[2]) : 100;
  if (windowCount < documentCount || documentCount < 1) {
    std::fprintf(stderr, "usage: bench-windows [WINDOWS] [DOCUMENTS <= WINDOWS]\n");
    return 2;
  }
  Desktop desktop;
  if (!desktop.ok() || !VISX11Connection::shared()) {
    std::fprintf(stderr, "bench-windows: no X server (run it under scripts/with-desktop)\n");
    return 1;
  }
  const uint32_t pid = static_cast<uint32_t>(getpid());
  std::vector<xcb_window_t> documentWindows;
  xcb_window_t otherWindow = 0;
  for (int i = 0; i < windowCount; ++i) {
    char title[96];
    if (i < documentCount) {
      std::snprintf(title, sizeof(title), "Document %03d.txt - Editor", i);
      documentWindows.push_back(desktop.addWindow(title, pid));
    } else {
      std::snprintf(title, sizeof(title), "Another program's window %d", i);
      const xcb_window_t window = desktop.addWindow(title, pid);
      if (!otherWindow) otherWindow = window;
    }
  }
  desktop.sync();
  if (!waitUntilListed("Another program's window " + std::to_string(windowCount - 1))) {
    std::fprintf(stderr, "bench-windows: the windows never showed up in the window list\n");
    return 1;
  }

  auto mainThread = std::make_shared<HandDrivenMainThread>();
  auto manager = std::make_shared<VISDocumentManager>(std::make_shared<VISSystemWrapper>(),
                                                      std::make_shared<NullLog>(), mainThread);
  auto owner = std::make_shared<SilentOwner>();
  std::vector<std::shared_ptr<VISDocumentManagerItem>> items;
  for (int i = 0; i < documentCount; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "Document %03d", i);
    std::string title;
    std::shared_ptr<VISDocumentManagerItem> item;
    if (!manager->registerUniquelyNamedDocument(std::string(name), &title, owner, &item)) {
      std::fprintf(stderr, "bench-windows: registration failed\n");
      return 1;
    }
    desktop.setTitle(documentWindows[i], title + ".txt - Editor");
    items.push_back(item);
  }
  desktop.sync();
  auto tick = [&] {
    manager->timerFired();
    mainThread->runPending();
  };
  const auto openedBy = Clock::now() + std::chrono::seconds(30);
  while (owner->opened < documentCount && Clock::now() < openedBy) {
    tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (owner->opened < documentCount || manager->trackedCount() != size_t(documentCount)) {
    std::fprintf(stderr, "bench-windows: only %d of %d documents were found\n", owner->opened,
                 documentCount);
    return 1;
  }
  tick();

  constexpr int kTicks = 30;
  std::vector<double> requestsQuiet, requestsChanged, cpuQuiet, cpuChanged;
  for (int i = 0; i < kTicks; ++i) {
    const unsigned int before = nextSequence();
    const double cpu = processSeconds();
    tick();
    cpuQuiet.push_back(processSeconds() - cpu);
    requestsQuiet.push_back(nextSequence() - before - 1);
  }
  // One other window's title changes before each tick, as a clock or a terminal does. The
  // requests the agent sends because of it, on any thread, count with the tick; the change is
  // given a moment to arrive, as it would have within a tick's second.
  for (int i = 0; i < kTicks; ++i) {
    const std::string title = "Changed title " + std::to_string(i);
    const unsigned int before = nextSequence();
    desktop.setTitle(otherWindow, title);
    desktop.sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double cpu = processSeconds();
    tick();
    cpuChanged.push_back(processSeconds() - cpu);
    requestsChanged.push_back(nextSequence() - before - 1);
    if (!windowListed(title)) {
      std::fprintf(stderr, "bench-windows: a changed title was not seen\n");
      return 1;
    }
  }

  // Idle: a tick a second and nothing changes.
  constexpr int kIdleSeconds = 10;
  const double idleCpu = processSeconds();
  const auto idleStart = Clock::now();
  for (int i = 0; i < kIdleSeconds; ++i) {
    std::this_thread::sleep_until(idleStart + std::chrono::seconds(i + 1));
    tick();
  }
  const double idleWall = std::chrono::duration<double>(Clock::now() - idleStart).count();
  const double idleShare = (processSeconds() - idleCpu) / idleWall * 100.0;

  if (owner->closed != 0) {
    std::fprintf(stderr, "bench-windows: %d documents were taken as closed\n", owner->closed);
    return 1;
  }
  std::printf("bench-windows: %d windows, %d tracked documents, %d ticks each\n", windowCount,
              documentCount, kTicks);
  std::printf("  X requests per tick, nothing changed   %8.0f\n", median(requestsQuiet));
  std::printf("  X requests per tick, one title changed %8.0f\n", median(requestsChanged));
  std::printf("  CPU of one tick, nothing changed       %8.3f ms\n", median(cpuQuiet) * 1e3);
  std::printf("  CPU of one tick, one title changed     %8.3f ms\n", median(cpuChanged) * 1e3);
  std::printf("  CPU while ticking once a second, idle  %8.2f %% of one core (%d s)\n", idleShare,
              kIdleSeconds);
  benchOpenFiles(documentCount);
  return 0;
}
