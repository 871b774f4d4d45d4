#include "BenchMinimal.h"

#include <httplib.h>
#include <sys/prctl.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

namespace bench {

namespace {

struct Answer {
  std::vector<std::pair<std::string, std::string>> headers;
  std::string contentType = "text/plain";
  std::string body;
};

// The framing fields are the facility's own.
Answer readAnswer(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Answer answer;
  size_t end = text.find("\n\n");
  std::istringstream lines(text.substr(0, end));
  std::string line;
  while (std::getline(lines, line)) {
    size_t colon = line.find(": ");
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon), value = line.substr(colon + 2);
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "content-type") {
      answer.contentType = value;
    } else if (lower != "content-length" && lower != "keep-alive" && lower != "connection") {
      answer.headers.emplace_back(name, value);
    }
  }
  if (end != std::string::npos) answer.body = text.substr(end + 2);
  return answer;
}

void configure(httplib::Server& server, const Answer& get, const Answer& post) {
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(100);
  server.set_keep_alive_timeout(5);
  auto answerWith = [](const Answer& answer) {
    return [&answer](const httplib::Request&, httplib::Response& response) {
      for (const auto& [name, value] : answer.headers) response.set_header(name, value);
      response.set_content(answer.body, answer.contentType);
    };
  };
  server.Get(".*", answerWith(get));
  server.Post(".*", answerWith(post));
}

}  // namespace

int runMinimal(const std::string& folder) {
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  static const Answer get = readAnswer(folder + "/get.txt");
  static const Answer post = readAnswer(folder + "/post.txt");
  httplib::Server plain;
  httplib::SSLServer secure((folder + "/localhost.pem").c_str(),
                            (folder + "/localhost.key").c_str());
  configure(plain, get, post);
  configure(secure, get, post);
  int plainPort = plain.bind_to_any_port("127.0.0.1");
  int securePort = secure.bind_to_any_port("127.0.0.1");
  if (plainPort <= 0 || securePort <= 0 || !secure.is_valid()) return 1;
  std::thread a([&] { plain.listen_after_bind(); });
  std::thread b([&] { secure.listen_after_bind(); });
  std::printf("READY %d %d\n", plainPort, securePort);
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "quit") break;
  }
  plain.stop();
  secure.stop();
  a.join();
  b.join();
  return 0;
}

}  // namespace bench
