/*
 * Plays a slow or silent server on a port the system picks, for tests of timeouts and stalled
 * transfers. The constructor binds, listens and starts one thread; that thread polls the listener
 * and its clients, collects requests and, in trickle mode, sends the answer in small steps. The
 * test's thread reads just the port and the atomic connection count, and the destructor stops the
 * thread before it closes any socket.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vistest {

// A loopback HTTP peer that has stopped answering: it accepts every connection and reads what
// arrives, but never writes. Given a trickle interval, it answers each request with `answer`
// instead: the header at once, then the body one byte per interval, so a transfer that keeps
// moving can be told from one that stalls.
class VISStallingServer {
 public:
  explicit VISStallingServer(std::optional<std::chrono::milliseconds> trickle = std::nullopt,
                             std::string answer = "")
      : trickle_(trickle), answer_(std::move(answer)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
      // On failure no thread starts and port() stays 0, which a test can check.
      return;
    }
    // The address was bound with port 0, which lets the system choose a free one; the real number
    // has to be read back.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~VISStallingServer() {
    // The thread sees the flag after its current poll, which waits at most 20 ms. Joining comes
    // first because clients_ has no lock and the thread still uses the sockets.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    for (Client& client : clients_) ::close(client.fd);
    if (listener_ >= 0) ::close(listener_);
  }
  VISStallingServer(const VISStallingServer&) = delete;
  VISStallingServer& operator=(const VISStallingServer&) = delete;

  int port() const { return port_; }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connectionsAccepted() const { return accepted_.load(); }

 private:
  struct Client {
    int fd;
    std::string received;
    // Bytes of answer_ already sent, counted from its start, header included.
    std::size_t sent = 0;
    // Set at the first complete request header and not reset, so a connection gets one answer
    // however many requests it sends.
    bool answering = false;
  };

  void run() {
    auto lastByte = std::chrono::steady_clock::now();
    while (!stopping_) {
      // Rebuilt each round with the listener at index 0, so client i - 1 belongs to entry i.
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (const Client& client : clients_) fds.push_back({client.fd, POLLIN, 0});
      ::poll(fds.data(), fds.size(), 20);
      if (fds[0].revents & POLLIN) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
          clients_.push_back({fd, {}});
          ++accepted_;
        }
      }
      // A client accepted a moment ago has no entry in fds yet and is read in the next round; the
      // bound on fds.size() keeps it out.
      for (std::size_t i = 1; i < fds.size() && i - 1 < clients_.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        char buffer[4096];
        ssize_t count = ::recv(clients_[i - 1].fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (count > 0) clients_[i - 1].received.append(buffer, static_cast<std::size_t>(count));
      }
      // Without a trickle interval the loop never gets past this line, which is what makes the
      // server silent.
      if (!trickle_ || std::chrono::steady_clock::now() - lastByte < *trickle_) continue;
      lastByte = std::chrono::steady_clock::now();
      for (Client& client : clients_) {
        if (!client.answering && client.received.find("\r\n\r\n") != std::string::npos) {
          client.answering = true;
          std::size_t head = answer_.find("\r\n\r\n");
          // The header ends after the blank line. For "HTTP/1.1 200 OK\r\n\r\nab" find gives 15
          // and head is 19: this round sends 19 bytes and then "a", the next one "b". An answer
          // without a blank line has head 0 and trickles from its first byte.
          head = head == std::string::npos ? 0 : head + 4;
          if (::send(client.fd, answer_.data(), head, MSG_NOSIGNAL) == static_cast<ssize_t>(head)) {
            client.sent = head;
          }
        }
        if (!client.answering || client.sent >= answer_.size()) continue;
        // MSG_NOSIGNAL turns a peer that hung up into a failed send; a SIGPIPE would end the test
        // process.
        if (::send(client.fd, answer_.data() + client.sent, 1, MSG_NOSIGNAL) == 1) ++client.sent;
      }
    }
  }

  std::optional<std::chrono::milliseconds> trickle_;
  std::string answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::vector<Client> clients_;  // the server's thread only
  std::thread thread_;
};

}  // namespace vistest
