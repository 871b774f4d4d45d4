#include "webservice/VISHTTPLocalServerRuntime.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>

#include "foundation/VISPointerHelpers.h"
#include "webservice/VISHTTPLocalServer.h"
#include "webservice/VISLocalHTTPConnection.h"

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// A stop waits this long for the answers being made before it leaves them behind.
constexpr auto kStopAnswerWait = std::chrono::seconds(60);
constexpr auto kStopCloseWait = std::chrono::seconds(10);
// Answered 503 beyond the connection cap; past these the socket is closed unanswered.
constexpr size_t kRefusingConnections = 64;
// Out of descriptors: accept again after this pause.
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);

}  // namespace

VISHTTPLocalServerRuntime::VISHTTPLocalServerRuntime(
    std::shared_ptr<const VISLocalHTTPServerContext> context,
    std::unique_ptr<asio::ssl::context> tls)
    : context_(std::move(context)), tls_(std::move(tls)) {}

VISHTTPLocalServerRuntime::~VISHTTPLocalServerRuntime() {
  if (thread_.joinable()) {
    if (thread_.get_id() == std::this_thread::get_id()) {
      thread_.detach();
    } else {
      work_.reset();
      io_.stop();
      thread_.join();
    }
  }
}

bool VISHTTPLocalServerRuntime::listen(const asio::ip::address& address, uint16_t* port,
                                       VISError* error) {
  auto listener = std::make_unique<Listener>(io_);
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
  listeners_.push_back(std::move(listener));
  return true;
}

void VISHTTPLocalServerRuntime::run() {
  pool_.emplace(VISHTTPLocalServer::kHandlerThreads, VISHTTPLocalServer::kMaximumWaitingRequests);
  work_.emplace(io_.get_executor());
  for (size_t i = 0; i < listeners_.size(); ++i) accept(i);
  thread_ = std::thread([this] { io_.run(); });
}

void VISHTTPLocalServerRuntime::accept(size_t index) {
  Listener& listener = *listeners_[index];
  std::shared_ptr<VISHTTPLocalServerRuntime> self = shared_from_this();
  listener.acceptor.async_accept([self, index](const error_code& ec, asio::ip::tcp::socket socket) {
    Listener& listener = *self->listeners_[index];
    if (ec == asio::error::operation_aborted || !listener.acceptor.is_open()) return;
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
  if (stopped_) return;
  Listener& listener = *listeners_[index];
  bool refuse = false;
  if (listener.connections.size() >= VISHTTPLocalServer::kMaximumConnections &&
      !closeOldestIdle(listener)) {
    if (listener.refusing >= kRefusingConnections) return;  // closed unanswered
    refuse = true;
  }
  VISLocalHTTPConnection::serve(shared_from_this(), index, std::move(socket), refuse);
}

bool VISHTTPLocalServerRuntime::closeOldestIdle(Listener& listener) {
  VISLocalHTTPConnection* oldest = nullptr;
  for (VISLocalHTTPConnection* connection : listener.connections) {
    if (connection->idle() && (!oldest || connection->idleSince() < oldest->idleSince())) {
      oldest = connection;
    }
  }
  if (!oldest) return false;
  oldest->close();
  return true;
}

void VISHTTPLocalServerRuntime::post(std::function<void()> work) {
  std::lock_guard<std::mutex> guard(postMutex_);
  if (loopEnded_) return;
  asio::post(io_, std::move(work));
}

void VISHTTPLocalServerRuntime::beginAnswer() {
  std::lock_guard<std::mutex> guard(answerMutex_);
  ++answering_;
}

void VISHTTPLocalServerRuntime::endAnswer() {
  std::lock_guard<std::mutex> guard(answerMutex_);
  if (--answering_ == 0) answered_.notify_all();
}

// On the event loop.
void VISHTTPLocalServerRuntime::closeListeners() {
  for (auto& listener : listeners_) {
    error_code ignored;
    listener->acceptor.close(ignored);
    listener->retry.cancel();
    std::vector<VISLocalHTTPConnection*> open(listener->connections.begin(),
                                              listener->connections.end());
    for (VISLocalHTTPConnection* connection : open) {
      if (connection->closable()) connection->close();
    }
  }
}

void VISHTTPLocalServerRuntime::stop() {
  if (stopped_.exchange(true)) return;
  if (!thread_.joinable()) {
    closeListeners();
    return;
  }
  bool onLoop = thread_.get_id() == std::this_thread::get_id();
  if (onLoop) {
    closeListeners();
  } else {
    auto closed = std::make_shared<std::promise<void>>();
    std::future<void> done = closed->get_future();
    std::shared_ptr<VISHTTPLocalServerRuntime> self = shared_from_this();
    post([self, closed] {
      self->closeListeners();
      closed->set_value();
    });
    done.wait_for(kStopCloseWait);
  }
  // A handler that stops its own server does not wait for itself.
  if (onLoop || pool_->onOwnThread()) {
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
  post([self] { self->work_.reset(); });
  if (thread_.joinable()) thread_.join();
  pool_->shutdown();
  {
    std::lock_guard<std::mutex> guard(postMutex_);
    loopEnded_ = true;
  }
  // What was posted while the loop ended finds its connections closed.
  io_.restart();
  io_.poll();
}
