#include "BenchAgent.h"

#include <malloc.h>
#include <sys/prctl.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>

#include "BenchIdentity.h"
#include "BenchSupport.h"
#include "foundation/VISApplicationWrapper.h"
#include "foundation/VISLogger.h"
#include "security/VISCryptographyManagers.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISHTTPOrviaServer.h"
#include "support/VISTestIdentity.h"
#include "webservice/VISHTTPLocalServer.h"
#include "webservice/VISWebService.h"
#include "webservice/VISWebServiceManager.h"

namespace bench {

namespace {

class FixedCryptography : public VISCryptographyManagers {
 public:
  explicit FixedCryptography(VISServerIdentity identity) : identity_(std::move(identity)) {}
  bool downloadCertificates(VISError* = nullptr) override { return true; }
  // Only an https service installs certificates; a plain one never becomes secure.
  bool installCertificates() override { return secure_ = true; }
  bool isSecure() const override { return secure_; }
  std::optional<VISServerIdentity> getServerCertificates() override { return identity_; }
  void releaseIdentity() override {}

 private:
  VISServerIdentity identity_;
  bool secure_ = false;
};

// While shut, every call to the Orvia server waits, as for a server that does not answer.
class GatedOrviaServer : public VISHTTPOrviaServers {
 public:
  explicit GatedOrviaServer(std::shared_ptr<VISHTTPOrviaServers> server)
      : server_(std::move(server)) {}
  bool request(const VISHTTPOrviaRequest& request, std::shared_ptr<VISHTTPOrviaResponse>* response,
               VISError* error = nullptr) override {
    wait();
    return server_->request(request, response, error);
  }
  bool request(const VISHTTPOrviaRequest& request, std::shared_ptr<VISHTTPOrviaResponse>* response,
               long* httpStatus, VISError* error = nullptr) override {
    wait();
    return server_->request(request, response, httpStatus, error);
  }
  void shut(bool value) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      shut_ = value;
    }
    opened_.notify_all();
  }

 private:
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait(lock, [&] { return !shut_; });
  }
  std::shared_ptr<VISHTTPOrviaServers> server_;
  std::mutex mutex_;
  std::condition_variable opened_;
  bool shut_ = false;
};

}  // namespace

int runAgent(const std::string& servletURL, const std::string& folder) {
  // The benchmark counts this program's system calls from outside.
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  raiseDescriptorLimit();
  namespace fs = std::filesystem;
  fs::path bundle = fs::path(folder) / "Orvia Desktop Agent.app";
  fs::create_directories(bundle / "Contents" / "MacOS");
  std::ofstream(bundle / "Contents" / "version.txt") << "1.0.0\n";
  auto application = std::make_shared<VISApplicationWrapper>(bundle);
  auto log = std::make_shared<VISLogger>(std::string(VISLogger::kMainIdentifier),
                                         fs::path(folder) / "log.txt", application);
  VISServerIdentity identity = vistest::makeLocalhostIdentity();
  std::ofstream(fs::path(folder) / "localhost.pem") << identity.certificatePEM;
  std::ofstream(fs::path(folder) / "localhost.key") << identity.privateKeyPEM;

  auto gate = std::make_shared<GatedOrviaServer>(std::make_shared<VISHTTPOrviaServer>());
  auto sessionIdentity = std::make_shared<BenchIdentity>(servletURL);
  VISWebServiceCollaborators collaborators;
  collaborators.localServer = std::make_shared<VISHTTPLocalServer>(nullptr, log);
  collaborators.log = log;
  collaborators.application = application;
  collaborators.resourcesFolder = std::string(VIS_SOURCE_DIR) + "/resources";
  // Every POST asks the Orvia server (the fake one, over HTTP) whether the session is valid,
  // through the agent's own server client.
  collaborators.orviaServer = gate;
  collaborators.communications = [sessionIdentity](std::shared_ptr<VISWebServiceIdentifier>,
                                                   std::shared_ptr<VISHTTPOrviaServers> server) {
    return std::make_shared<VISAutomationManagerCommunication>(sessionIdentity, server);
  };
  collaborators.cryptography = [identity](std::shared_ptr<VISWebServiceIdentifier>) {
    return std::make_shared<FixedCryptography>(identity);
  };
  auto manager = VISWebServiceManager::create(collaborators);

  const std::string secureURL = "https" + servletURL.substr(servletURL.find(':'));
  std::shared_ptr<VISWebService> plain, secure;
  VISError error;
  if (!manager->startWebService(std::make_shared<BenchIdentity>(servletURL), &plain, &error) ||
      !manager->startWebService(std::make_shared<BenchIdentity>(secureURL), &secure, &error)) {
    std::fprintf(stderr, "the local service did not start: %s\n", error.description.c_str());
    return 1;
  }
  std::printf("READY %u %u\n", static_cast<unsigned>(plain->port()),
              static_cast<unsigned>(secure->port()));
  std::fflush(stdout);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "hang") gate->shut(true);
    if (line == "release") gate->shut(false);
    if (line == "quit") break;
    if (line == "trim") {
      malloc_trim(0);
      malloc_stats();
    }
    std::printf("OK\n");
    std::fflush(stdout);
  }
  gate->shut(false);
  manager->stopWebService(plain->identifier());
  manager->stopWebService(secure->identifier());
  return 0;
}

}  // namespace bench
