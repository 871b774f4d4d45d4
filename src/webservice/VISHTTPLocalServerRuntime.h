#pragma once

#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "foundation/VISError.h"
#include "webservice/VISHTTPLocalServerPool.h"
#include "webservice/VISLocalHTTPServerContext.h"

class VISLocalHTTPConnection;

// What one start of a local server shares with its connections: a few event loops, each run by
// one thread of its own, the handler pool, the listeners with their open connections, the TLS
// context and whether the server has been stopped. The listeners accept on the first loop and
// hand each new connection to the loop serving the fewest, where all of its work runs on its own
// strand; the list of a listener's connections is shared under its mutex. A loop thread that runs
// on its own wakes no other thread for an event, and a connection's requests stay on one core.
class VISHTTPLocalServerRuntime : public std::enable_shared_from_this<VISHTTPLocalServerRuntime> {
 public:
  struct Listener {
    explicit Listener(boost::asio::io_context& io)
        : strand(boost::asio::make_strand(io)), acceptor(strand), retry(strand) {}
    boost::asio::strand<boost::asio::io_context::executor_type> strand;
    boost::asio::ip::tcp::acceptor acceptor;
    boost::asio::steady_timer retry;
    int descriptor = -1;  // the listening socket, for closing the port from any thread
    boost::asio::ip::tcp protocol = boost::asio::ip::tcp::v4();
    std::mutex mutex;  // guards connections
    std::list<VISLocalHTTPConnection*> connections;
    std::atomic<size_t> refusing{0};  // connections only being answered 503
  };

  VISHTTPLocalServerRuntime(std::shared_ptr<const VISLocalHTTPServerContext> context,
                            std::unique_ptr<boost::asio::ssl::context> tls);
  ~VISHTTPLocalServerRuntime();

  // Before run: opens a listener on the address; port 0 takes a free port and reports it.
  [[nodiscard]] bool listen(const boost::asio::ip::address& address, uint16_t* port,
                            VISError* error = nullptr);
  void run();
  // Closes the listeners at once and the connections that are not being answered soon after;
  // the answers being made are written, then the threads end (in the background when called
  // from one of this server's own threads).
  void stop();
  // The event loops of a server: as many as the cores, at most four.
  static size_t ioThreadCount();

  // For the connections.
  const VISLocalHTTPServerContext& context() const { return *context_; }
  boost::asio::ssl::context* tls() const { return tls_.get(); }
  VISHTTPLocalServerPool& pool() { return *pool_; }
  bool stopped() const { return stopped_; }
  Listener& listener(size_t index) { return *listeners_[index]; }
  // Runs work on the executor (a connection's strand), at once when already on it; dropped once
  // the loop has ended.
  void dispatch(const boost::asio::any_io_executor& executor, std::function<void()> work);
  // Counts the requests handed to the handlers, so that a stop waits for their answers.
  void beginAnswer();
  void endAnswer();
  // A handler that may wait on the Orvia server runs on the loop thread that read its request
  // when that loop serves no other connection and takes no new one meanwhile (the first loop,
  // where the listeners accept, never does); true when this one may, and then releaseLoop when
  // it is done.
  [[nodiscard]] bool holdLoop();
  void releaseLoop();
  bool onLoopThread() const;
  // A connection leaves its loop's count when it closes or lingers after its last answer.
  void leaveLoop(size_t loop);

 private:
  // One event loop and its thread. `connections` and `holding` are guarded by its mutex.
  struct Loop {
    // Run by one thread: an event wakes no other one to wait for the next.
    Loop() : io(1) {}
    boost::asio::io_context io;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work;
    std::thread thread;
    std::mutex mutex;
    size_t connections = 0;
    bool holding = false;  // a handler waits on this loop's thread
  };

  void accept(size_t index);
  void admit(size_t index, boost::asio::ip::tcp::socket socket);
  void serve(size_t index, boost::asio::ip::tcp::socket socket, bool refuse);
  size_t chooseLoop();
  void makeRoom(size_t index, std::shared_ptr<boost::asio::ip::tcp::socket> newcomer, int tries);
  std::shared_ptr<VISLocalHTTPConnection> oldestIdle(Listener& listener);
  void closeOldestIdle(Listener& listener);
  void closeListeners();
  void closeConnections(Listener& listener);
  void finish();

  std::shared_ptr<const VISLocalHTTPServerContext> context_;
  std::unique_ptr<boost::asio::ssl::context> tls_;
  std::vector<std::unique_ptr<Loop>> loops_;
  bool running_ = false;
  // Made by run, so that a start that finds its port taken makes no threads.
  std::optional<VISHTTPLocalServerPool> pool_;
  std::vector<std::unique_ptr<Listener>> listeners_;
  std::atomic<bool> stopped_{false};
  std::mutex postMutex_;
  bool loopEnded_ = false;
  std::mutex answerMutex_;
  std::condition_variable answered_;
  int answering_ = 0;
};
