#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include "support/VISLoopbackSocket.h"

namespace vistest {

// A loopback HTTP/1.1 peer whose answers a test writes itself: every request (head parsed, body
// read as its Content-Length says) goes to the handler with the connection, on the
// connection's own thread. Large bodies are counted, not kept. The handler writes the answer
// (`send` reports a peer that went away) and says whether the connection stays open for the
// next request. Ending the server ends every connection.
class VISLoopbackHTTPServer {
 public:
  static constexpr std::size_t kKeptBodyBytes = 1 << 20;

  struct Request {
    std::string method;
    std::string target;  // path and query as sent
    std::string head;
    std::string body;  // up to kKeptBodyBytes
    std::size_t bodySize = 0;
    std::string header(const std::string& name) const {
      std::size_t at = 0;
      while ((at = head.find("\r\n", at)) != std::string::npos) {
        at += 2;
        std::size_t colon = head.find(':', at);
        std::size_t end = head.find("\r\n", at);
        if (colon == std::string::npos || colon > end) continue;
        if (strncasecmp(head.c_str() + at, name.c_str(), name.size()) == 0 &&
            colon - at == name.size()) {
          std::size_t value = head.find_first_not_of(' ', colon + 1);
          return head.substr(value, end - value);
        }
      }
      return "";
    }
  };

  class Connection {
   public:
    explicit Connection(int fd) : fd_(fd) {}
    bool send(const std::string& bytes) const { return sendAll(fd_, bytes); }

   private:
    int fd_;
  };

  // True: keep the connection open for the next request.
  using Handler = std::function<bool(const Request&, const Connection&)>;

  explicit VISLoopbackHTTPServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 64) != 0) {
      return;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept(); });
  }
  ~VISLoopbackHTTPServer() { stop(); }
  VISLoopbackHTTPServer(const VISLoopbackHTTPServer&) = delete;
  VISLoopbackHTTPServer& operator=(const VISLoopbackHTTPServer&) = delete;

  // Closes the port and every open connection, and waits for the handlers to return.
  void stop() {
    if (stopping_.exchange(true)) return;
    ::shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listener_);
    std::list<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
      threads.swap(threads_);
    }
    for (auto& thread : threads) thread.join();
  }

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connectionsAccepted() const { return accepted_.load(); }
  // Connections the peer has not closed yet.
  int connectionsOpen() {
    std::lock_guard lock(mutex_);
    return static_cast<int>(open_.size());
  }
  bool stopping() const { return stopping_.load(); }

 private:
  void accept() {
    while (!stopping_) {
      int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (stopping_) return;
        continue;
      }
      ++accepted_;
      std::lock_guard lock(mutex_);
      open_.push_back(fd);
      threads_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    std::string buffered;
    Connection connection(fd);
    while (!stopping_) {
      Request request;
      if (!readRequest(fd, &buffered, &request)) break;
      if (!handler_(request, connection)) break;
    }
    std::lock_guard lock(mutex_);
    open_.remove(fd);
    ::close(fd);
  }

  static bool fill(int fd, std::string* buffered) {
    char chunk[65536];
    ssize_t count = ::recv(fd, chunk, sizeof chunk, 0);
    if (count <= 0) return false;
    buffered->append(chunk, static_cast<std::size_t>(count));
    return true;
  }

  static bool readRequest(int fd, std::string* buffered, Request* request) {
    std::size_t end;
    while ((end = buffered->find("\r\n\r\n")) == std::string::npos) {
      if (!fill(fd, buffered)) return false;
    }
    request->head = buffered->substr(0, end + 2);
    buffered->erase(0, end + 4);
    std::size_t space = request->head.find(' ');
    std::size_t second = request->head.find(' ', space + 1);
    request->method = request->head.substr(0, space);
    request->target = request->head.substr(space + 1, second - space - 1);
    std::string length = request->header("Content-Length");
    std::size_t left = length.empty() ? 0 : std::stoull(length);
    request->bodySize = left;
    while (left > 0) {
      if (buffered->empty() && !fill(fd, buffered)) return false;
      std::size_t take = std::min(left, buffered->size());
      if (request->body.size() < kKeptBodyBytes) {
        request->body.append(*buffered, 0, std::min(take, kKeptBodyBytes - request->body.size()));
      }
      buffered->erase(0, take);
      left -= take;
    }
    return true;
  }

  Handler handler_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  std::list<int> open_;
  std::list<std::thread> threads_;
  std::thread acceptor_;
};

}  // namespace vistest
