#include "webservice/VISHTTPLocalServerRuntime.h"

#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "foundation/VISPointerHelpers.h"
#include "webservice/VISHTTPLocalServer.h"
#include "webservice/VISLocalHTTPConnection.h"

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// A stop waits this long for the answers being made before it leaves them behind.
constexpr auto kStopAnswerWait = std::chrono::seconds(60);
// Answered 503 beyond the connection cap; past these the socket is closed unanswered.
constexpr size_t kRefusingConnections = 64;
// Out of descriptors: accept again after this pause.
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);
// Connections asked in turn to make room for a newcomer at the cap.
constexpr int kRoomTries = 3;
// Beyond four loop threads the handlers and the client take the cores.
constexpr size_t kMaximumLoopThreads = 4;

thread_local const VISHTTPLocalServerRuntime* tlsRuntime = nullptr;
thread_local void* tlsLoop = nullptr;  // the loop this thread runs, of tlsRuntime

}  // namespace

VISHTTPLocalServerRuntime::VISHTTPLocalServerRuntime(
    std::shared_ptr<const VISLocalHTTPServerContext> context,
    std::unique_ptr<asio::ssl::context> tls)
    : context_(std::move(context)), tls_(std::move(tls)) {
  for (size_t i = 0; i < ioThreadCount(); ++i) loops_.push_back(std::make_unique<Loop>());
}

VISHTTPLocalServerRuntime::~VISHTTPLocalServerRuntime() {
  bool own = onLoopThread();
  for (auto& loop : loops_) {
    if (own) continue;
    loop->work.reset();
    loop->io.stop();
  }
  for (auto& loop : loops_) {
    if (!loop->thread.joinable()) continue;
    if (own) {
      loop->thread.detach();
    } else {
      loop->thread.join();
    }
  }
}

// The cores this process may run on (a container or taskset may allow fewer than there are).
size_t VISHTTPLocalServerRuntime::ioThreadCount() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  size_t cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                     ? static_cast<size_t>(CPU_COUNT(&allowed))
                     : std::thread::hardware_concurrency();
  return std::clamp<size_t>(cores, 1, kMaximumLoopThreads);
}

bool VISHTTPLocalServerRuntime::listen(const asio::ip::address& address, uint16_t* port,
                                       VISError* error) {
  auto listener = std::make_unique<Listener>(loops_[0]->io);
  asio::ip::tcp::endpoint endpoint(address, *port);
  error_code ec;
  listener->acceptor.open(endpoint.protocol(), ec);
  if (!ec && address.is_v6()) listener->acceptor.set_option(asio::ip::v6_only(true), ec);
  // SO_REUSEADDR alone: a port that another program holds must fail to open.
  if (!ec) listener->acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) listener->acceptor.set_option(asio::ip::tcp::no_delay(true), ec);
  if (!ec) listener->acceptor.bind(endpoint, ec);
  if (!ec) listener->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    int code =
        ec.category() == boost::system::system_category() && ec.value() ? ec.value() : EADDRINUSE;
    VISPointerHelpers::set(error,
                           VISError::make(VISError::kPosixDomain, code, std::strerror(code)));
    return false;
  }
  *port = listener->acceptor.local_endpoint().port();
  listener->protocol = endpoint.protocol();
  listener->descriptor = listener->acceptor.native_handle();
  listeners_.push_back(std::move(listener));
  return true;
}

void VISHTTPLocalServerRuntime::run() {
  pool_.emplace(VISHTTPLocalServer::kHandlerThreads, VISHTTPLocalServer::kMaximumWaitingRequests);
  running_ = true;
  for (auto& loop : loops_) loop->work.emplace(loop->io.get_executor());
  for (size_t i = 0; i < listeners_.size(); ++i) {
    std::shared_ptr<VISHTTPLocalServerRuntime> self = shared_from_this();
    asio::post(listeners_[i]->strand, [self, i] { self->accept(i); });
  }
  for (auto& loop : loops_) {
    Loop* own = loop.get();
    own->thread = std::thread([this, own] {
      tlsRuntime = this;
      tlsLoop = own;
      own->io.run();
    });
  }
}

// On the listener's strand.
void VISHTTPLocalServerRuntime::accept(size_t index) {
  Listener& listener = *listeners_[index];
  std::shared_ptr<VISHTTPLocalServerRuntime> self = shared_from_this();
  listener.acceptor.async_accept([self, index](const error_code& ec, asio::ip::tcp::socket socket) {
    Listener& listener = *self->listeners_[index];
    if (ec == asio::error::operation_aborted || !listener.acceptor.is_open() || self->stopped_) {
      return;
    }
    if (ec) {
      // Out of descriptors (or another passing failure): make room and try again shortly.
      self->closeOldestIdle(listener);
      listener.retry.expires_after(kAcceptRetry);
      listener.retry.async_wait([self, index](const error_code& waited) {
        if (!waited) self->accept(index);
      });
      return;
    }
    self->admit(index, std::move(socket));
    self->accept(index);
  });
}

void VISHTTPLocalServerRuntime::admit(size_t index, asio::ip::tcp::socket socket) {
  Listener& listener = *listeners_[index];
  size_t open;
  {
    std::lock_guard<std::mutex> guard(listener.mutex);
    open = listener.connections.size();
  }
  if (open < VISHTTPLocalServer::kMaximumConnections) return serve(index, std::move(socket), false);
  makeRoom(index, std::make_shared<asio::ip::tcp::socket>(std::move(socket)), kRoomTries);
}

// The socket accepted on the first loop moves to the chosen one, on a strand of its own there.
void VISHTTPLocalServerRuntime::serve(size_t index, asio::ip::tcp::socket socket, bool refuse) {
  error_code ec;
  int descriptor = socket.release(ec);
  if (ec) return;  // still the first loop's: closed with it
  size_t chosen = chooseLoop();
  asio::ip::tcp::socket moved(asio::make_strand(loops_[chosen]->io));
  moved.assign(listeners_[index]->protocol, descriptor, ec);
  if (ec) {
    ::close(descriptor);
    leaveLoop(chosen);
    return;
  }
  VISLocalHTTPConnection::serve(shared_from_this(), index, chosen, std::move(moved), refuse);
}

// The loop serving the fewest connections among those no handler holds, counted for the new one
// until it closes or lingers. The first loop, which never holds a handler, counts one more, so that
// the connections go first where their handlers may run on the loop's own thread.
size_t VISHTTPLocalServerRuntime::chooseLoop() {
  for (;;) {
    size_t chosen = 0;
    size_t least = SIZE_MAX;
    for (size_t i = 0; i < loops_.size(); ++i) {
      std::lock_guard<std::mutex> guard(loops_[i]->mutex);
      if (loops_[i]->holding) continue;
      size_t load = loops_[i]->connections + (i == 0 ? 1 : 0);
      if (load < least) {
        least = load;
        chosen = i;
      }
    }
    Loop& loop = *loops_[chosen];
    std::lock_guard<std::mutex> guard(loop.mutex);
    // A handler may have begun to hold it since.
    if (loop.holding) continue;
    ++loop.connections;
    return chosen;
  }
}

void VISHTTPLocalServerRuntime::leaveLoop(size_t loop) {
  std::lock_guard<std::mutex> guard(loops_[loop]->mutex);
  --loops_[loop]->connections;
}

// On the listener's strand, at the cap: the oldest idle connection is closed for the newcomer.
// One that has begun a request by the time its own strand looks is left open, and the next one
// is tried; when none is idle, the newcomer is answered 503.
void VISHTTPLocalServerRuntime::makeRoom(size_t index,
                                         std::shared_ptr<asio::ip::tcp::socket> newcomer,
                                         int tries) {
  Listener& listener = *listeners_[index];
  std::shared_ptr<VISLocalHTTPConnection> oldest = tries > 0 ? oldestIdle(listener) : nullptr;
  if (!oldest) {
    if (listener.refusing >= kRefusingConnections) return;  // closed unanswered
    return serve(index, std::move(*newcomer), true);
  }
  std::shared_ptr<VISHTTPLocalServerRuntime> self = shared_from_this();
  asio::post(oldest->executor(), [self, index, newcomer, oldest, tries] {
    bool closed = oldest->closeIfIdle();
    asio::post(self->listeners_[index]->strand, [self, index, newcomer, closed, tries] {
      if (self->stopped_) return;
      if (!closed) return self->makeRoom(index, newcomer, tries - 1);
      self->serve(index, std::move(*newcomer), false);
    });
  });
}

// A connection counts as idle while it waits for a request and none has begun to arrive; the
// one idle the longest is chosen (and not chosen again while its own strand decides).
std::shared_ptr<VISLocalHTTPConnection> VISHTTPLocalServerRuntime::oldestIdle(Listener& listener) {
  std::shared_ptr<VISLocalHTTPConnection> oldest;
  std::chrono::steady_clock::time_point since;
  std::lock_guard<std::mutex> guard(listener.mutex);
  for (VISLocalHTTPConnection* connection : listener.connections) {
    std::optional<std::chrono::steady_clock::time_point> idle = connection->idleSince();
    if (!idle || (oldest && *idle >= since) || connection->hasUnreadBytes()) continue;
    std::shared_ptr<VISLocalHTTPConnection> alive = connection->weak_from_this().lock();
    if (!alive) continue;
    oldest = std::move(alive);
    since = *idle;
  }
  if (oldest) oldest->markEvicted();
  return oldest;
}

void VISHTTPLocalServerRuntime::closeOldestIdle(Listener& listener) {
  if (std::shared_ptr<VISLocalHTTPConnection> oldest = oldestIdle(listener)) {
    asio::post(oldest->executor(), [oldest] { (void)oldest->closeIfIdle(); });
  }
}

void VISHTTPLocalServerRuntime::dispatch(const asio::any_io_executor& executor,
                                         std::function<void()> work) {
  // The loop cannot end while one of its threads runs; the lock is only for the others (and is
  // not held while the work runs, which would make the connections write one at a time).
  if (onLoopThread()) return asio::dispatch(executor, std::move(work));
  std::lock_guard<std::mutex> guard(postMutex_);
  if (loopEnded_) return;
  asio::post(executor, std::move(work));
}

void VISHTTPLocalServerRuntime::beginAnswer() {
  std::lock_guard<std::mutex> guard(answerMutex_);
  ++answering_;
}

void VISHTTPLocalServerRuntime::endAnswer() {
  std::lock_guard<std::mutex> guard(answerMutex_);
  if (--answering_ == 0) answered_.notify_all();
}

bool VISHTTPLocalServerRuntime::holdLoop() {
  if (!onLoopThread() || tlsLoop == loops_[0].get()) return false;
  Loop& loop = *static_cast<Loop*>(tlsLoop);
  std::lock_guard<std::mutex> guard(loop.mutex);
  if (loop.holding || loop.connections != 1) return false;
  loop.holding = true;
  return true;
}

void VISHTTPLocalServerRuntime::releaseLoop() {
  Loop& loop = *static_cast<Loop*>(tlsLoop);
  std::lock_guard<std::mutex> guard(loop.mutex);
  loop.holding = false;
}

bool VISHTTPLocalServerRuntime::onLoopThread() const {
  return tlsRuntime == this;
}

// The ports close at once: a listening socket shut down for reading refuses new connections
// from any thread; the acceptors themselves are closed on their strands.
void VISHTTPLocalServerRuntime::closeListeners() {
  for (auto& listener : listeners_) {
    if (listener->descriptor >= 0) ::shutdown(listener->descriptor, SHUT_RD);
    Listener* closing = listener.get();
    std::shared_ptr<VISHTTPLocalServerRuntime> self = shared_from_this();
    asio::post(closing->strand, [self, closing] {
      error_code ignored;
      closing->acceptor.close(ignored);
      closing->retry.cancel();
    });
    closeConnections(*listener);
  }
}

// Those not being answered close on their own strands; the others after their answer.
void VISHTTPLocalServerRuntime::closeConnections(Listener& listener) {
  std::vector<std::shared_ptr<VISLocalHTTPConnection>> open;
  {
    std::lock_guard<std::mutex> guard(listener.mutex);
    for (VISLocalHTTPConnection* connection : listener.connections) {
      if (auto alive = connection->weak_from_this().lock()) open.push_back(std::move(alive));
    }
  }
  for (auto& connection : open) {
    asio::post(connection->executor(), [connection] { connection->closeIfClosable(); });
  }
}

void VISHTTPLocalServerRuntime::stop() {
  if (stopped_.exchange(true)) return;
  if (!running_) {
    for (auto& listener : listeners_) {
      error_code ignored;
      listener->acceptor.close(ignored);
    }
    return;
  }
  closeListeners();
  // A handler that stops its own server does not wait for itself.
  if (onLoopThread() || pool_->onOwnThread()) {
    std::shared_ptr<VISHTTPLocalServerRuntime> self = shared_from_this();
    std::thread([self] { self->finish(); }).detach();
  } else {
    finish();
  }
}

// Waits for the answers being made, lets the event loop write them and end, then ends the pool.
void VISHTTPLocalServerRuntime::finish() {
  {
    std::unique_lock<std::mutex> lock(answerMutex_);
    answered_.wait_for(lock, kStopAnswerWait, [this] { return answering_ == 0; });
  }
  std::shared_ptr<VISHTTPLocalServerRuntime> self = shared_from_this();
  for (auto& loop : loops_) {
    Loop* own = loop.get();
    asio::post(own->io, [self, own] { own->work.reset(); });
  }
  for (auto& loop : loops_) {
    if (loop->thread.joinable()) loop->thread.join();
  }
  pool_->shutdown();
  {
    std::lock_guard<std::mutex> guard(postMutex_);
    loopEnded_ = true;
  }
  // What was posted while the loops ended finds its connections closed; a connection closed on
  // one loop may still post to another.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& loop : loops_) {
      loop->io.restart();
      loop->io.poll();
    }
  }
}
