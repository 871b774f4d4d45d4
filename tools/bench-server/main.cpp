// The local service's benchmark: prints one table, each row the agent's figure, its reference
// from the same run and their ratio, medians and 99th percentiles over interleaved rounds.
// The agent's web services run in a child program (so that their CPU time, system calls,
// threads and memory are the agent's alone) against the fake Orvia server; the reference
// server is a minimal cpp-httplib program answering the same bytes.
// A timing program, not a test: bench-server [--rounds N] [--burst-seconds S]
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "BenchAgent.h"
#include "BenchIdentity.h"
#include "BenchMinimal.h"
#include "BenchSupport.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISHTTPOrviaServer.h"

using namespace bench;
namespace fs = std::filesystem;

namespace {

const std::string kFonts = R"({"type":"GETSYSTEMFONTS","sessionId":"BENCH","domainId":7})";

struct Row {
  std::string what, agent, reference, ratio, goal;
};

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, pattern);
  std::vsnprintf(text, sizeof text, pattern, arguments);
  va_end(arguments);
  return text;
}

std::string us(const Figures& f) {
  if (f.count == 0) return "no answer";
  return format("%.0f µs (p99 %.0f)", f.median, f.p99);
}

std::string ms(const Figures& f) {
  if (f.count == 0) return "no answer";
  return format("%.1f ms (p99 %.1f)", f.median / 1000, f.p99 / 1000);
}

std::string ratio(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b) || b == 0) return "–";
  return format("%.2f×", a / b);
}

double threadCPUSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

// The benchmark's parts, started once.
struct Setup {
  std::string folder;
  Child fake, agent, minimal;
  std::string servlet, amprxy;
  uint16_t agentHTTP = 0, agentHTTPS = 0, minimalHTTP = 0, minimalHTTPS = 0;
  std::string http(uint16_t port, const std::string& path = "/index.htm") const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  std::string https(uint16_t port, const std::string& path = "/index.htm") const {
    return "https://127.0.0.1:" + std::to_string(port) + path;
  }
};

bool readReady(const Child& child, uint16_t* a, uint16_t* b) {
  std::string line = child.readLine();
  unsigned x = 0, y = 0;
  if (std::sscanf(line.c_str(), "READY %u %u", &x, &y) != 2) return false;
  *a = static_cast<uint16_t>(x);
  *b = static_cast<uint16_t>(y);
  return true;
}

// The answer as header lines (no status line), an empty line and the body.
void keepAnswer(const CurlClient& client, const std::string& file) {
  std::istringstream lines(client.head());
  std::string line, head;
  std::getline(lines, line);  // the status line
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) head += line + "\n";
  }
  std::ofstream(file, std::ios::binary) << head << "\n" << client.body();
}

bool startUp(const std::string& self, Setup& setup) {
  setup.folder = (fs::temp_directory_path() / ("vis-bench-" + std::to_string(getpid()))).string();
  fs::create_directories(setup.folder + "/root");
  setup.fake = spawn({VIS_FAKE_ORVIA_SERVER, "--root", setup.folder + "/root", "--port", "0"});
  int port = std::atoi(setup.fake.readLine().c_str());
  if (port <= 0) return false;
  setup.servlet = "http://127.0.0.1:" + std::to_string(port) + "/orvia/automationmanager";
  VISAutomationManagerCommunication client(std::make_shared<BenchIdentity>(setup.servlet),
                                           std::make_shared<VISHTTPOrviaServer>());
  setup.amprxy = client.createRequestURL({{"CMD", "AM_PRXY"}});
  setup.agent = spawn({self, "--agent", setup.servlet, setup.folder});
  if (!readReady(setup.agent, &setup.agentHTTP, &setup.agentHTTPS)) return false;
  CurlClient capture;
  if (!capture.get(setup.http(setup.agentHTTP)) || capture.status() != 200) return false;
  keepAnswer(capture, setup.folder + "/get.txt");
  if (!capture.post(setup.http(setup.agentHTTP, "/"), kFonts) || capture.status() != 200 ||
      capture.body().find("\"statusCode\" : 0") == std::string::npos) {
    std::fprintf(stderr, "the agent's POST failed: %s\n", capture.body().c_str());
    return false;
  }
  keepAnswer(capture, setup.folder + "/post.txt");
  setup.minimal = spawn({self, "--minimal", setup.folder});
  return readReady(setup.minimal, &setup.minimalHTTP, &setup.minimalHTTPS);
}

// Raw requests as the quick-ACK client sends them.
std::string rawGet() {
  return "GET /index.htm HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}
std::string rawPost() {
  return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
         "application/json\r\nContent-Length: " +
         std::to_string(kFonts.size()) + "\r\n\r\n" + kFonts;
}

// Adds `count` timings of `call` to `into`.
template <class Call>
void sample(std::vector<double>& into, int count, Call call) {
  for (int i = 0; i < count; ++i) {
    std::optional<double> t = call();
    if (t) into.push_back(*t);
  }
}

struct Latencies {
  std::vector<double> agentPost, agentGet, bare, minimalPost, agentPostQ, agentGetQ, minimalPostQ,
      client;
};

void measureLatencies(const Setup& s, int rounds, int count, std::vector<Row>& rows) {
  Latencies l;
  CurlClient agent, minimal, bare;
  bare.setCookie("JSESSIONID=BENCH");
  QuickAckClient agentQ(s.agentHTTP), minimalQ(s.minimalHTTP);
  VISAutomationManagerCommunication client(std::make_shared<BenchIdentity>(s.servlet),
                                           std::make_shared<VISHTTPOrviaServer>());
  const std::string post = s.http(s.agentHTTP, "/"), get = s.http(s.agentHTTP);
  const std::string minimalURL = s.http(s.minimalHTTP, "/");
  for (int round = 0; round <= rounds; ++round) {
    // Round 0 warms every path up and is not counted.
    Latencies warm;
    Latencies& into = round == 0 ? warm : l;
    int n = round == 0 ? 20 : count;
    sample(into.agentPost, n, [&] { return agent.post(post, kFonts); });
    sample(into.bare, n, [&] { return bare.get(s.amprxy); });
    sample(into.agentGet, n, [&] { return agent.get(get); });
    sample(into.minimalPost, n, [&] { return minimal.post(minimalURL, kFonts); });
    sample(into.agentPostQ, n, [&] { return agentQ.exchange(rawPost()); });
    sample(into.agentGetQ, n, [&] { return agentQ.exchange(rawGet()); });
    sample(into.minimalPostQ, n, [&] { return minimalQ.exchange(rawPost()); });
    sample(into.client, n, [&]() -> std::optional<double> {
      auto start = Clock::now();
      bool valid = false;
      if (!client.getSessionState(&valid) || !valid) return std::nullopt;
      return micros(Clock::now() - start);
    });
  }
  Figures post1 = figuresOf(l.agentPost), bare1 = figuresOf(l.bare), get1 = figuresOf(l.agentGet);
  Figures postQ = figuresOf(l.agentPostQ), getQ = figuresOf(l.agentGetQ);
  Figures minimal1 = figuresOf(l.minimalPost), minimalQ1 = figuresOf(l.minimalPostQ);
  Figures client1 = figuresOf(l.client);
  auto sum = [](Figures a, Figures b) { return Figures{a.median + b.median, a.p99 + b.p99, 1}; };
  rows.push_back(
      {"POST GETSYSTEMFONTS, keep-alive (libcurl) / its two bare round trips "
       "(fake-server AM_PRXY + static GET)",
       us(post1), us(sum(bare1, get1)), ratio(post1.median, bare1.median + get1.median), "≤ 1.3×"});
  rows.push_back({"POST GETSYSTEMFONTS, keep-alive, quick-ACK client / its two bare round trips",
                  us(postQ), us(sum(bare1, getQ)), ratio(postQ.median, bare1.median + getQ.median),
                  "≤ 1.3×"});
  rows.push_back({"POST, libcurl / minimal cpp-httplib answering the same bytes + AM_PRXY",
                  us(post1), us(sum(minimal1, bare1)),
                  ratio(post1.median, minimal1.median + bare1.median), "≤ 1.3×"});
  rows.push_back({"POST, quick-ACK client / minimal cpp-httplib + AM_PRXY", us(postQ),
                  us(sum(minimalQ1, bare1)), ratio(postQ.median, minimalQ1.median + bare1.median),
                  "≤ 1.3×"});
  rows.push_back({"AM_PRXY through the server client / one reused libcurl handle", us(client1),
                  us(bare1), ratio(client1.median, bare1.median), "≤ 1.15×"});
}

// wrk's requests a second and 99th-percentile latency (µs).
std::pair<double, double> runWrk(const std::string& url, int seconds) {
  std::string command = "wrk -t2 -c8 -d" + std::to_string(seconds) + "s --latency " + url + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {NAN, NAN};
  char line[512];
  double rate = NAN, p99 = NAN;
  while (std::fgets(line, sizeof line, pipe)) {
    if (std::strncmp(line, "Requests/sec:", 13) == 0) rate = std::atof(line + 13);
    double value = 0;
    char unit[8] = {0};
    if (std::sscanf(line, " 99%% %lf%7s", &value, unit) == 2) {
      p99 = value * (std::strcmp(unit, "ms") == 0 ? 1000 : std::strcmp(unit, "s") == 0 ? 1e6 : 1);
    }
  }
  pclose(pipe);
  return {rate, p99};
}

void measureThroughput(const Setup& s, int rounds, std::vector<Row>& rows) {
  for (bool secure : {false, true}) {
    std::vector<double> agentRate, referenceRate, agentP99;
    std::string agentURL = secure ? s.https(s.agentHTTPS) : s.http(s.agentHTTP);
    std::string referenceURL = secure ? s.https(s.minimalHTTPS) : s.http(s.minimalHTTP);
    for (int round = 0; round < rounds; ++round) {
      auto [a, p] = runWrk(agentURL, 3);
      auto [b, q] = runWrk(referenceURL, 3);
      if (std::isfinite(a)) agentRate.push_back(a);
      if (std::isfinite(p)) agentP99.push_back(p);
      if (std::isfinite(b)) referenceRate.push_back(b);
    }
    Figures a = figuresOf(agentRate), b = figuresOf(referenceRate), p = figuresOf(agentP99);
    rows.push_back({std::string("static GET, 8 connections keep-alive (wrk), ") +
                        (secure ? "HTTPS" : "HTTP") + " / minimal cpp-httplib",
                    format("%.0f req/s (p99 %.0f µs)", a.median, p.median),
                    format("%.0f req/s", b.median), ratio(a.median, b.median), "≥ 0.8×"});
  }
}

// CPU time of the process per POST over `count` keep-alive POSTs.
double cpuPerPost(int pid, const std::string& url, int count) {
  CurlClient client;
  client.post(url, kFonts);
  double before = cpuSeconds(pid);
  for (int i = 0; i < count; ++i) client.post(url, kFonts);
  return (cpuSeconds(pid) - before) / count * 1e6;
}

struct Syscalls {
  double total = NAN;
  std::map<std::string, double> byName;
};

// System calls of the process (all its threads) per POST, counted by strace.
Syscalls syscallsPerPost(int pid, const std::string& url, int count, const std::string& folder) {
  std::string out = folder + "/strace-" + std::to_string(pid) + ".txt";
  Child strace = spawn({"/usr/bin/strace", "-f", "-c", "-o", out, "-p", std::to_string(pid)});
  Syscalls result;
  if (strace.pid <= 0) return result;
  CurlClient client;
  client.post(url, kFonts);
  // strace attaches to every thread before it counts; give it a moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  for (int i = 0; i < count; ++i) client.post(url, kFonts);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ::kill(strace.pid, SIGINT);
  ::waitpid(strace.pid, nullptr, 0);
  strace.pid = -1;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    if (words.size() < 5 || !std::isdigit(static_cast<unsigned char>(words[0][0]))) continue;
    double calls = std::atof(words[3].c_str());
    if (words.back() == "total") {
      result.total = calls / count;
    } else {
      result.byName[words.back()] = calls / count;
    }
  }
  return result;
}

std::string describe(const Syscalls& calls) {
  if (!std::isfinite(calls.total)) return "strace failed";
  auto of = [&](const char* name) {
    auto it = calls.byName.find(name);
    return it == calls.byName.end() ? 0.0 : it->second;
  };
  return format("%.1f calls (openat %.1f, write %.1f, poll %.1f, epoll_wait %.1f)", calls.total,
                of("openat"), of("write") + of("writev") + of("sendmsg") + of("sendto"), of("poll"),
                of("epoll_wait"));
}

void measureCost(const Setup& s, int rounds, std::vector<Row>& rows) {
  std::vector<double> agentCPU, minimalCPU, clientCPU;
  const int count = 1000;
  for (int round = 0; round < rounds; ++round) {
    agentCPU.push_back(cpuPerPost(s.agent.pid, s.http(s.agentHTTP, "/"), count));
    minimalCPU.push_back(cpuPerPost(s.minimal.pid, s.http(s.minimalHTTP, "/"), count));
    CurlClient bare;
    bare.setCookie("JSESSIONID=BENCH");
    bare.get(s.amprxy);
    double before = threadCPUSeconds();
    for (int i = 0; i < count; ++i) bare.get(s.amprxy);
    clientCPU.push_back((threadCPUSeconds() - before) / count * 1e6);
  }
  Figures a = figuresOf(agentCPU), m = figuresOf(minimalCPU), c = figuresOf(clientCPU);
  double reference = 2 * m.median + c.median;
  rows.push_back({"agent CPU per POST / 2× minimal cpp-httplib + the session check's client call",
                  format("%.0f µs", a.median),
                  format("%.0f µs (2×%.0f + %.0f)", reference, m.median, c.median),
                  ratio(a.median, reference), "≤ 1.0×"});
  Syscalls agentCalls = syscallsPerPost(s.agent.pid, s.http(s.agentHTTP, "/"), 200, s.folder);
  Syscalls minimalCalls = syscallsPerPost(s.minimal.pid, s.http(s.minimalHTTP, "/"), 200, s.folder);
  rows.push_back({"system calls per POST (agent) / minimal cpp-httplib", describe(agentCalls),
                  describe(minimalCalls), ratio(agentCalls.total, minimalCalls.total), "–"});
}

// Connections that hold the service busy while they are open; closed ones are opened again.
class Load {
 public:
  enum Kind { slowSenders, slowSendersTLS, halfHandshakes, idle };
  Load(uint16_t port, Kind kind, int count)
      : port_(port), kind_(kind), fds_(count, -1), tls_(count, nullptr), halfDone_(count, false) {
    if (kind_ == slowSendersTLS) {
      context_ = SSL_CTX_new(TLS_client_method());
      SSL_CTX_set_verify(context_, SSL_VERIFY_NONE, nullptr);
    }
    refill();
    thread_ = std::thread([this] { keepUp(); });
  }
  ~Load() {
    ending_ = true;
    thread_.join();
    for (size_t i = 0; i < fds_.size(); ++i) drop(i);
    if (context_) SSL_CTX_free(context_);
  }

 private:
  static constexpr const char* kHead = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
  void open(size_t i) {
    int fd = connectTo(port_);
    if (fd < 0) return;
    fds_[i] = fd;
    if (kind_ == slowSenders) sendAll(fd, kHead);
    if (kind_ == halfHandshakes) sendAll(fd, std::string("\x16\x03\x01\x02\x00\x01", 6));
    if (kind_ == slowSendersTLS) {
      SSL* ssl = SSL_new(context_);
      SSL_set_fd(ssl, fd);
      tls_[i] = ssl;
      // A server too busy to finish the handshake is held by it just as well.
      timeval brief{0, 200000};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &brief, sizeof brief);
      if (SSL_connect(ssl) == 1) {
        SSL_write(ssl, kHead, static_cast<int>(std::strlen(kHead)));
      } else {
        halfDone_[i] = true;
      }
    }
  }
  void drop(size_t i) {
    halfDone_[i] = false;
    if (tls_[i]) SSL_free(tls_[i]);
    tls_[i] = nullptr;
    if (fds_[i] >= 0) ::close(fds_[i]);
    fds_[i] = -1;
  }
  void refill() {
    for (size_t i = 0; i < fds_.size(); ++i) {
      if (fds_[i] < 0) open(i);
    }
  }
  // Every second: a byte from each slow sender (a whole head never comes), and new
  // connections for those the server closed (anything the server sends means it ends).
  void keepUp() {
    while (!ending_) {
      for (int i = 0; i < 10 && !ending_; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      for (size_t i = 0; i < fds_.size(); ++i) {
        if (fds_[i] < 0) continue;
        char byte;
        ssize_t n = ::recv(fds_[i], &byte, 1, MSG_DONTWAIT | MSG_PEEK);
        bool closed = n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        if (!closed && kind_ == slowSenders) closed = !sendAll(fds_[i], "x");
        if (!closed && kind_ == slowSendersTLS && !halfDone_[i]) {
          closed = SSL_write(tls_[i], "x", 1) <= 0;
        }
        if (closed) drop(i);
      }
      refill();
    }
  }

  uint16_t port_;
  Kind kind_;
  std::vector<int> fds_;
  std::vector<SSL*> tls_;
  std::vector<bool> halfDone_;
  SSL_CTX* context_ = nullptr;
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

// New-connection GETs, each given ten seconds; after two unanswered ones the rest count as
// unanswered too.
void freshGets(const std::string& url, int count, std::vector<double>& times, int* answered) {
  int misses = 0;
  for (int i = 0; i < count; ++i) {
    if (misses >= 2) break;
    CurlClient client(true, 10);
    std::optional<double> t = client.get(url);
    if (t && client.status() == 200) {
      times.push_back(*t);
      ++*answered;
    } else {
      ++misses;
    }
  }
}

void measureUnderLoad(Setup& s, int rounds, std::vector<Row>& rows) {
  const int count = 10;
  struct Case {
    const char* what;
    Load::Kind kind;
    int connections;
    bool secure;
  };
  const Case cases[] = {
      {"a valid GET (new connection) while 200 slow senders are held, HTTP", Load::slowSenders, 200,
       false},
      {"a valid GET (new connection) while 200 slow senders are held, HTTPS", Load::slowSendersTLS,
       200, true},
      {"a valid GET (new connection) while 200 TLS handshakes hang half-done", Load::halfHandshakes,
       200, true},
      {"a valid GET (new connection) while 1000 idle connections are held", Load::idle, 1000,
       false},
  };
  for (const Case& c : cases) {
    std::vector<double> loaded, unloaded;
    int answered = 0, asked = 0, ignored = 0;
    uint16_t port = c.secure ? s.agentHTTPS : s.agentHTTP;
    std::string url = c.secure ? s.https(port) : s.http(port);
    for (int round = 0; round < rounds; ++round) {
      freshGets(url, count, unloaded, &ignored);
      Load load(port, c.kind, c.connections);
      asked += count;
      freshGets(url, count, loaded, &answered);
    }
    Figures a = figuresOf(loaded), b = figuresOf(unloaded);
    rows.push_back({c.what, ms(a) + format(", %d of %d answered", answered, asked), ms(b),
                    ratio(a.median, b.median), "every one answered"});
  }
  // The Orvia server hangs on the session check: 40 POSTs wait, pages must go on.
  std::vector<double> loaded, unloaded;
  int answered = 0, ignored = 0, asked = 0;
  std::atomic<int> postsAnswered{0};
  const int posts = 40;
  for (int round = 0; round < rounds; ++round) {
    freshGets(s.http(s.agentHTTP, "/"), count, unloaded, &ignored);
    s.agent.say("hang");
    s.agent.readLine();
    std::vector<std::thread> waiting;
    for (int i = 0; i < posts; ++i) {
      waiting.emplace_back([&] {
        CurlClient client(true, 60);
        if (client.post(s.http(s.agentHTTP, "/"), kFonts) && client.status() == 200 &&
            client.body().find("\"statusCode\" : 0") != std::string::npos) {
          ++postsAnswered;
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    asked += count;
    freshGets(s.http(s.agentHTTP, "/"), count, loaded, &answered);
    s.agent.say("release");
    s.agent.readLine();
    for (std::thread& t : waiting) t.join();
  }
  Figures a = figuresOf(loaded), b = figuresOf(unloaded);
  rows.push_back({"GET / while 40 POSTs wait on a hanging AM_PRXY",
                  ms(a) + format(", %d of %d answered; POSTs answered after it: %d of %d", answered,
                                 asked, postsAnswered.load(), posts * rounds),
                  ms(b), ratio(a.median, b.median), "answered; the POSTs once the server answers"});
}

void measureBurst(const Setup& s, int seconds, std::vector<Row>& rows) {
  long before = threadCount(s.agent.pid);
  long residentBefore = residentKiB(s.agent.pid);
  std::atomic<bool> ending{false};
  std::atomic<long> requests{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 64; ++i) {
    clients.emplace_back([&, i] {
      CurlClient client(false, 20);
      for (int n = 0; !ending; ++n) {
        bool ok = (n + i) % 2 ? client.get(s.http(s.agentHTTP)).has_value()
                              : client.post(s.http(s.agentHTTP, "/"), kFonts).has_value();
        if (ok) ++requests;
      }
    });
  }
  long peak = before;
  auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) {
    peak = std::max(peak, threadCount(s.agent.pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ending = true;
  for (std::thread& t : clients) t.join();
  // Kept-alive connections close after their idle time; then the threads should be back.
  long after = threadCount(s.agent.pid);
  for (int i = 0; i < 100 && after > before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    after = threadCount(s.agent.pid);
  }
  rows.push_back({format("threads after 64 clients for %d s (%ld requests; peak %ld)", seconds,
                         requests.load(), peak),
                  format("%ld", after), format("%ld before", before),
                  ratio(static_cast<double>(after), static_cast<double>(before)), "≤ 1.0×"});
  (void)residentBefore;
}

void measureMemory(const Setup& s, std::vector<Row>& rows) {
  long before = residentKiB(s.agent.pid);
  std::string large = R"({"type":"GETSYSTEMFONTS","sessionId":"BENCH","domainId":7,"pad":")";
  large += std::string(8 * 1024 * 1024 - large.size() - 64, 'x') + "\"}";
  std::string deep = R"({"type":"GETSYSTEMFONTS","sessionId":"BENCH","domainId":7,"pad":)";
  deep += std::string(20000, '[') + std::string(20000, ']') + "}";
  std::vector<std::thread> clients;
  for (int i = 0; i < 4; ++i) {
    clients.emplace_back([&] {
      CurlClient client(false, 60);
      for (int n = 0; n < 5; ++n) {
        client.post(s.http(s.agentHTTP, "/"), large);
        client.post(s.http(s.agentHTTP, "/"), deep);
      }
    });
  }
  std::atomic<bool> done{false};
  std::atomic<long> peak{before};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak.load(), residentKiB(s.agent.pid));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  for (std::thread& t : clients) t.join();
  done = true;
  sampler.join();
  std::this_thread::sleep_for(std::chrono::seconds(6));
  long after = residentKiB(s.agent.pid);
  if (std::getenv("BENCH_TRIM")) {
    s.agent.say("trim");
    s.agent.readLine();
    std::fprintf(stderr, "after a trim: %ld KiB\n", residentKiB(s.agent.pid));
  }
  rows.push_back({format("resident memory after 20 POSTs of 8 MiB and 20 of deep JSON, 4 "
                         "clients (peak %.0f MB)",
                         peak.load() / 1024.0),
                  format("%.0f MB", after / 1024.0), format("%.0f MB before", before / 1024.0),
                  ratio(static_cast<double>(after), static_cast<double>(before)), "≤ 1.2×"});
}

// One oversized head: the time until the answer's status line, the agent's CPU meanwhile.
void measureFlood(const Setup& s, std::vector<Row>& rows) {
  struct Case {
    const char* what;
    size_t fields;
    std::string value;
    bool sameName;
  };
  const Case cases[] = {
      {"one head of 3000 fields of one name (24 MB)", 3000, std::string(8000, 'b'), true},
      {"one head of 100 000 distinct fields", 100000, "v", false},
  };
  std::vector<double> reference;
  int ignored = 0;
  freshGets(s.http(s.agentHTTP), 10, reference, &ignored);
  for (const Case& c : cases) {
    std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (size_t i = 1; i < c.fields; ++i) {
      head += (c.sameName ? std::string("X-Field") : "X-Field-" + std::to_string(i)) + ": " +
              c.value + "\r\n";
    }
    head += "\r\n";
    int fd = connectTo(s.agentHTTP);
    double cpuBefore = cpuSeconds(s.agent.pid);
    auto start = Clock::now();
    std::thread sender([&] { sendAll(fd, head); });
    std::string answer;
    char buffer[4096];
    // Up to 30 s (three receive time-outs) for the status line.
    for (int tries = 0; tries < 3 && answer.find("\r\n") == std::string::npos;) {
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        answer.append(buffer, static_cast<size_t>(n));
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        ++tries;
      } else {
        break;
      }
    }
    double elapsed = micros(Clock::now() - start);
    double cpu = (cpuSeconds(s.agent.pid) - cpuBefore) * 1000;
    ::shutdown(fd, SHUT_RDWR);
    sender.join();
    ::close(fd);
    std::string status = answer.size() > 12 ? answer.substr(9, 3) : "";
    Figures r = figuresOf(reference);
    rows.push_back({c.what,
                    status.empty()
                        ? format("no answer in %.0f s, %.0f ms CPU", elapsed / 1e6, cpu)
                        : format("%s in %.1f ms, %.0f ms CPU", status.c_str(), elapsed / 1000, cpu),
                    ms(r) + " (a valid GET)", ratio(elapsed, r.median),
                    "431 at once, cost linear in the bytes read"});
  }
}

void printTable(const std::vector<Row>& rows, int rounds) {
  std::printf("| What | Agent | Reference | Ratio | Goal |\n|---|---|---|---|---|\n");
  for (const Row& r : rows) {
    std::printf("| %s | %s | %s | %s | %s |\n", r.what.c_str(), r.agent.c_str(),
                r.reference.c_str(), r.ratio.c_str(), r.goal.c_str());
  }
  std::printf("\n%u cores; medians and 99th percentiles over %d interleaved rounds.\n",
              std::thread::hardware_concurrency(), rounds);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc >= 4 && std::strcmp(argv[1], "--agent") == 0) return runAgent(argv[2], argv[3]);
  if (argc >= 3 && std::strcmp(argv[1], "--minimal") == 0) return runMinimal(argv[2]);
  int rounds = 5, burstSeconds = 60;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--burst-seconds") == 0)
      burstSeconds = std::max(1, std::atoi(argv[i + 1]));
  }
  raiseDescriptorLimit();
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Setup setup;
  std::string self = fs::canonical("/proc/self/exe").string();
  std::vector<Row> rows;
  int status = 0;
  if (!startUp(self, setup)) {
    std::fprintf(stderr, "the benchmark's servers did not start\n");
    status = 1;
  } else {
    if (const char* hold = std::getenv("BENCH_PROFILE_SECONDS")) {
      // Keeps one client posting (or, with BENCH_PROFILE_GET, getting) for a profiler to watch.
      std::fprintf(stderr, "agent pid %d http %u https %u minimal %u\n", setup.agent.pid,
                   setup.agentHTTP, setup.agentHTTPS, setup.minimalHTTP);
      CurlClient client;
      auto end = Clock::now() + std::chrono::seconds(std::atoi(hold));
      while (Clock::now() < end) {
        if (std::getenv("BENCH_PROFILE_GET")) {
          client.get(setup.http(setup.agentHTTP));
        } else {
          client.post(setup.http(setup.agentHTTP, "/"), kFonts);
        }
      }
      rounds = 0;
    }
    if (rounds == 0) {
      setup.minimal.stop();
      setup.agent.stop();
      setup.fake.stop();
      return 0;
    }
    // BENCH_ONLY=memory,threads runs only the parts named.
    const char* only = std::getenv("BENCH_ONLY");
    auto wanted = [&](const char* name) {
      if (only && std::string(",").append(only).append(",").find(std::string(",") + name + ",") ==
                      std::string::npos) {
        return false;
      }
      std::fprintf(stderr, "bench: %s\n", name);
      return true;
    };
    if (wanted("latencies")) measureLatencies(setup, rounds, 200, rows);
    if (wanted("throughput")) measureThroughput(setup, rounds, rows);
    if (wanted("cost")) measureCost(setup, rounds, rows);
    if (wanted("threads")) measureBurst(setup, burstSeconds, rows);
    if (wanted("memory")) measureMemory(setup, rows);
    if (wanted("load")) measureUnderLoad(setup, std::min(rounds, 3), rows);
    if (wanted("heads")) measureFlood(setup, rows);
    printTable(rows, rounds);
  }
  setup.minimal.stop();
  setup.agent.stop();
  setup.fake.stop();
  std::error_code ignored;
  fs::remove_all(setup.folder, ignored);
  return status;
}
