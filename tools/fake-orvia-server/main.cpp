#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "FakeOrviaServer.h"

namespace {

void usage() {
  std::cerr << "usage: fake-orvia-server --root DIR [--port N] [--https CERT KEY] [--session ID]\n"
               "                         [--static PREFIX DIR]... [--log FILE]\n";
}

bool parse(int argc, char** argv, FakeOrviaServer::Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto need = [&](int count) { return i + count < argc; };
    if (arg == "--root" && need(1)) {
      options->root = argv[++i];
    } else if (arg == "--port" && need(1)) {
      options->port = std::atoi(argv[++i]);
    } else if (arg == "--https" && need(2)) {
      options->https = std::make_pair(std::string(argv[i + 1]), std::string(argv[i + 2]));
      i += 2;
    } else if (arg == "--session" && need(1)) {
      options->session = argv[++i];
    } else if (arg == "--static" && need(2)) {
      options->staticFolders.emplace_back(argv[i + 1], argv[i + 2]);
      i += 2;
    } else if (arg == "--log" && need(1)) {
      options->logFile = argv[++i];
    } else {
      return false;
    }
  }
  return !options->root.empty();
}

}  // namespace

int main(int argc, char** argv) {
  FakeOrviaServer::Options options;
  if (!parse(argc, argv, &options)) {
    usage();
    return 2;
  }
  // SIGTERM and SIGINT are taken by a thread of their own so that stopping is not done in a
  // signal handler.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  FakeOrviaServer server(options);
  int port = server.bind();
  if (port < 0) {
    std::cerr << "fake-orvia-server: cannot listen on 127.0.0.1:" << options.port << "\n";
    return 1;
  }
  std::thread([&server, signals] {
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    // Idle keep-alive connections would hold the worker threads for their whole time-out;
    // every answer is already written, so the process ends here.
    std::fflush(nullptr);
    std::_Exit(0);
  }).detach();
  std::cout << port << std::endl;
  return server.listen() ? 0 : 1;
}
