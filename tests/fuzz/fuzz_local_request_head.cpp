// The local service as a page's browser reaches it: whatever bytes arrive on a connection, the
// server answers with a well-formed status line or closes the connection, within its limits,
// and goes on answering the next client.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "fuzz/VISFuzzCheck.h"
#include "security/VISCryptographyManagers.h"
#include "webservice/VISHTTPLocalServer.h"
#include "webservice/VISHTTPLocalServerResponse.h"

namespace {

class PlainCryptography : public VISCryptographyManagers {
 public:
  bool downloadCertificates(VISError* = nullptr) override { return true; }
  bool installCertificates() override { return false; }
  bool isSecure() const override { return false; }
  std::optional<VISServerIdentity> getServerCertificates() override { return std::nullopt; }
  void releaseIdentity() override {}
};

std::shared_ptr<VISHTTPLocalServer> server;

// libFuzzer's time-out check interrupts a blocking call once a second: an interrupted connect
// goes on by itself, and its end is waited for.
bool connected(int fd, const sockaddr_in& address) {
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
  if (errno != EINTR) return false;
  pollfd wait{fd, POLLOUT, 0};
  while (::poll(&wait, 1, 10000) < 0) {
    if (errno != EINTR) return false;
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
    errno = error;
    return false;
  }
  return true;
}

int connectToServer() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Each connection from another loopback address: the server's ends wait in TIME_WAIT, and
  // from one address a long run would find no free port left.
  static unsigned next = 0;
  sockaddr_in source{};
  source.sin_family = AF_INET;
  source.sin_addr.s_addr = htonl(0x7F000000u | (0x010000u + (next++ % 60000u) + 2u));
  (void)::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(server->port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || !connected(fd, address)) {
    std::perror("connect to the local server");
    std::abort();
  }
  return fd;
}

// What the server sends until it closes or `limit` passes.
std::string readAnswer(int fd, std::chrono::milliseconds limit) {
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd wait{fd, POLLIN, 0};
    int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;  // the time-out check's signal
    if (ready <= 0) break;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  return answer;
}

std::string exchange(const std::string& bytes, std::chrono::milliseconds limit) {
  int fd = connectToServer();
  (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(fd, SHUT_WR);
  std::string answer = readAnswer(fd, limit);
  // Closed with a reset: a million runs would otherwise use up the ports in TIME_WAIT.
  linger reset{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(fd);
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  server = std::make_shared<VISHTTPLocalServer>(std::make_shared<PlainCryptography>());
  for (const char* method : {"GET", "POST", "OPTIONS"}) {
    server->addDefaultHandlerForMethod(method, [](auto, VISHTTPLocalServers::Completion done) {
      done(VISHTTPLocalServerResponse::responseWithStatus(200, {}, "ok", "text/plain"));
    });
  }
  if (!server->start(0)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string answer = exchange(visFuzzText(data, size), std::chrono::milliseconds(2000));
  VIS_FUZZ_CHECK(answer.empty() || answer.rfind("HTTP/1.1 ", 0) == 0,
                 "the server answers with a status line or not at all");
  static unsigned runs = 0;
  if (++runs % 64 == 0) {
    const std::string ok =
        exchange("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", std::chrono::milliseconds(5000));
    VIS_FUZZ_CHECK(ok.rfind("HTTP/1.1 200", 0) == 0, "a valid request is still answered");
  }
  return 0;
}
