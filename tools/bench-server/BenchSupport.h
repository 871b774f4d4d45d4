#pragma once

// What the benchmark's parts share: figures, child programs, the processes' counters and the
// clients that time a request.
#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/VISLoopbackSocket.h"

namespace bench {

using Clock = std::chrono::steady_clock;

double micros(Clock::duration duration);

// Median and 99th percentile of a sample; nan for an empty one.
struct Figures {
  double median;
  double p99;
  size_t count;
};
Figures figuresOf(std::vector<double> values);

// A child program with its standard input and output on pipes.
struct Child {
  int pid = -1;
  int in = -1;   // writes to its standard input
  int out = -1;  // reads its standard output
  std::string readLine() const;
  void say(const std::string& line) const;
  void stop();
};
Child spawn(const std::vector<std::string>& arguments);

// Counters of a process from /proc.
double cpuSeconds(int pid);
long threadCount(int pid);
long residentKiB(int pid);

void raiseDescriptorLimit();

// One reused libcurl handle; each call answers the round trip in microseconds, or none.
class CurlClient {
 public:
  explicit CurlClient(bool fresh = false, long timeoutSeconds = 10);
  ~CurlClient();
  CurlClient(const CurlClient&) = delete;
  CurlClient& operator=(const CurlClient&) = delete;
  std::optional<double> get(const std::string& url);
  std::optional<double> post(const std::string& url, const std::string& body);
  // The answer of the last call: status, head and body.
  long status() const { return status_; }
  const std::string& head() const { return head_; }
  const std::string& body() const { return body_; }
  void setCookie(const std::string& cookie);
  void setCA(const std::string& file);

 private:
  std::optional<double> perform();
  CURL* curl_;
  curl_slist* headers_ = nullptr;
  long status_ = 0;
  std::string head_;
  std::string body_;
};

// A keep-alive client on a plain socket that acknowledges every answer at once (TCP_QUICKACK),
// as a client without delayed acknowledgements would.
class QuickAckClient {
 public:
  explicit QuickAckClient(uint16_t port);
  ~QuickAckClient();
  // The round trip of the request bytes to the end of the answer, or none.
  std::optional<double> exchange(const std::string& request);

 private:
  bool connect();
  uint16_t port_;
  int fd_ = -1;
};

using vistest::connectTo;
using vistest::sendAll;

}  // namespace bench
