#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "security/VISCryptographyManagers.h"
#include "support/VISLoopbackSocket.h"
#include "support/VISTestIdentity.h"
#include "support/VISWaitFor.h"

namespace vistest {

// A cryptography manager with a fixed answer, for the server layer.
class FixedCryptographyManager : public VISCryptographyManagers {
 public:
  explicit FixedCryptographyManager(std::optional<VISServerIdentity> identity)
      : identity_(std::move(identity)) {}
  bool downloadCertificates(VISError* = nullptr) override { return true; }
  bool installCertificates() override { return identity_.has_value(); }
  bool isSecure() const override { return identity_.has_value(); }
  std::optional<VISServerIdentity> getServerCertificates() override { return identity_; }
  void releaseIdentity() override { released = true; }
  bool released = false;

 private:
  std::optional<VISServerIdentity> identity_;
};

// Reads until the peer closes (or the receive timeout of ten seconds passes).
inline std::string readAll(int fd) {
  std::string answer;
  char buffer[4096];
  ssize_t n;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, n);
  return answer;
}

// Sends raw request bytes (pieces sent one by one) and returns the whole answer.
inline std::string exchange(uint16_t port, std::initializer_list<std::string> pieces) {
  int fd = connectTo(port);
  if (fd < 0) return {};
  for (const std::string& piece : pieces) sendAll(fd, piece);
  std::string answer = readAll(fd);
  ::close(fd);
  return answer;
}

// One answer read from a kept-alive connection: status line and header fields, then as many
// body bytes as Content-Length says. Empty when the connection ends first.
struct RawAnswer {
  std::string head;
  std::string body;
  int status() const { return head.size() > 12 ? std::atoi(head.c_str() + 9) : 0; }
  bool hasHeaderLine(const std::string& line) const {
    return head.find("\r\n" + line + "\r\n") != std::string::npos;
  }
};

inline RawAnswer readAnswer(int fd) {
  RawAnswer answer;
  std::string bytes;
  char buffer[4096];
  size_t end;
  while ((end = bytes.find("\r\n\r\n")) == std::string::npos) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return {};
    bytes.append(buffer, static_cast<size_t>(n));
  }
  answer.head = bytes.substr(0, end + 2);
  answer.body = bytes.substr(end + 4);
  size_t length = 0;
  size_t field = answer.head.find("Content-Length: ");
  if (field != std::string::npos)
    length = std::strtoul(answer.head.c_str() + field + 16, nullptr, 10);
  while (answer.body.size() < length) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return {};
    answer.body.append(buffer, static_cast<size_t>(n));
  }
  return answer;
}

using vistest::waitFor;

inline bool portAcceptsConnections(uint16_t port) {
  int fd = connectTo(port);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace vistest
