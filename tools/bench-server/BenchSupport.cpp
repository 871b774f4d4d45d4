#include "BenchSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace bench {

double micros(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

Figures figuresOf(std::vector<double> values) {
  if (values.empty()) return {NAN, NAN, 0};
  std::sort(values.begin(), values.end());
  size_t p99 =
      std::min(values.size() - 1, static_cast<size_t>(std::ceil(values.size() * 0.99)) - 1);
  return {values[values.size() / 2], values[p99], values.size()};
}

std::string Child::readLine() const {
  std::string line;
  char c = 0;
  while (::read(out, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

void Child::say(const std::string& line) const {
  std::string text = line + "\n";
  (void)!::write(in, text.data(), text.size());
}

void Child::stop() {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
  if (in >= 0) ::close(in);
  if (out >= 0) ::close(out);
  in = out = -1;
}

Child spawn(const std::vector<std::string>& arguments) {
  int toChild[2], fromChild[2];
  Child child;
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) return child;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
  posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
  posix_spawn_file_actions_addclose(&actions, toChild[1]);
  posix_spawn_file_actions_addclose(&actions, fromChild[0]);
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (auto& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) child.pid = pid;
  posix_spawn_file_actions_destroy(&actions);
  ::close(toChild[0]);
  ::close(fromChild[1]);
  child.in = toChild[1];
  child.out = fromChild[0];
  return child;
}

double cpuSeconds(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  size_t end = text.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  double ticks = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index >= 14) ticks += std::atof(field.c_str());
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

namespace {
long statusField(int pid, const std::string& name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  }
  return -1;
}
}  // namespace

long threadCount(int pid) {
  return statusField(pid, "Threads");
}

long residentKiB(int pid) {
  return statusField(pid, "VmRSS");
}

void raiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? 65536 : limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

namespace {
size_t collect(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}
}  // namespace

CurlClient::CurlClient(bool fresh, long timeoutSeconds) : curl_(curl_easy_init()) {
  curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body_);
  curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, collect);
  curl_easy_setopt(curl_, CURLOPT_HEADERDATA, &head_);
  curl_easy_setopt(curl_, CURLOPT_TIMEOUT, timeoutSeconds);
  curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT, timeoutSeconds);
  curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 0L);
  curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 0L);
  curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
  headers_ = curl_slist_append(nullptr, "Content-Type: application/json");
  headers_ = curl_slist_append(headers_, "Expect:");
  curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
  if (fresh) {
    curl_easy_setopt(curl_, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl_, CURLOPT_FORBID_REUSE, 1L);
  }
}

CurlClient::~CurlClient() {
  curl_slist_free_all(headers_);
  curl_easy_cleanup(curl_);
}

void CurlClient::setCookie(const std::string& cookie) {
  curl_easy_setopt(curl_, CURLOPT_COOKIE, cookie.c_str());
}

void CurlClient::setCA(const std::string& file) {
  curl_easy_setopt(curl_, CURLOPT_CAINFO, file.c_str());
}

std::optional<double> CurlClient::get(const std::string& url) {
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
  return perform();
}

std::optional<double> CurlClient::post(const std::string& url, const std::string& body) {
  curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  return perform();
}

std::optional<double> CurlClient::perform() {
  head_.clear();
  body_.clear();
  status_ = 0;
  auto start = Clock::now();
  CURLcode code = curl_easy_perform(curl_);
  double elapsed = micros(Clock::now() - start);
  if (code != CURLE_OK) return std::nullopt;
  curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status_);
  return elapsed;
}

QuickAckClient::QuickAckClient(uint16_t port) : port_(port) {}

QuickAckClient::~QuickAckClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool QuickAckClient::connect() {
  if (fd_ >= 0) return true;
  fd_ = connectTo(port_);
  if (fd_ < 0) return false;
  int yes = 1;
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return true;
}

std::optional<double> QuickAckClient::exchange(const std::string& request) {
  if (!connect()) return std::nullopt;
  int yes = 1;
  auto start = Clock::now();
  if (!sendAll(fd_, request)) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  size_t headEnd = std::string::npos;
  size_t length = 0;
  for (;;) {
    // The option does not stay set; it is given again before every read.
    setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &yes, sizeof yes);
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      ::close(fd_);
      fd_ = -1;
      return std::nullopt;
    }
    bytes.append(buffer, static_cast<size_t>(n));
    if (headEnd == std::string::npos) {
      headEnd = bytes.find("\r\n\r\n");
      if (headEnd == std::string::npos) continue;
      std::string head = bytes.substr(0, headEnd);
      std::transform(head.begin(), head.end(), head.begin(), ::tolower);
      size_t field = head.find("\r\ncontent-length:");
      length =
          field == std::string::npos ? 0 : std::strtoul(head.c_str() + field + 17, nullptr, 10);
    }
    if (bytes.size() >= headEnd + 4 + length) break;
  }
  setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &yes, sizeof yes);
  return micros(Clock::now() - start);
}

}  // namespace bench
