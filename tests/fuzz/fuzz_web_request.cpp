// A page's POST to the local service, handled in process: the request processor reads the
// envelope, checks the session, looks the request kind up and reads its payload. Whatever the
// body, the answer is a JSON status; jobs are recorded, never run.
#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/VISFuzzCheck.h"
#include "jobs/VISDocumentOpenBasePayload.h"
#include "support/VISNullJobManager.h"
#include "webservice/VISHTTPLocalServerRequest.h"
#include "webservice/VISHTTPLocalServerResponse.h"
#include "webservice/VISWebService.h"
#include "webservice/VISWebServiceManager.h"
#include "webservice/WebServiceFixtures.h"

namespace {

// The local server seen from the web service: it keeps the handlers and opens no socket.
class CapturingServer : public VISHTTPLocalServers {
 public:
  std::shared_ptr<VISHTTPLocalServers> createNewServer(
      std::shared_ptr<VISCryptographyManagers>) override {
    return std::make_shared<CapturingServer>(*this);
  }
  void addDefaultHandlerForMethod(const std::string& method, ProcessBlock block) override {
    if (method == "POST") post() = std::move(block);
  }
  bool start(uint16_t, VISError*) override { return true; }
  void stop() override {}
  uint16_t port() const override { return 50123; }
  static ProcessBlock& post() {
    static ProcessBlock block;
    return block;
  }
};

class RecordingJobs : public vistest::VISNullJobManager {
 public:
  bool createJob(std::shared_ptr<VISBackgroundJobs>* job, std::shared_ptr<VISSignaturePayload>,
                 std::shared_ptr<VISWebServiceIdentifier>, VISError*) override {
    if (job) *job = nullptr;
    return true;
  }
};

vistest::FakeEnvironment& environment() {
  static vistest::FakeEnvironment fake;
  return fake;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static std::shared_ptr<VISWebServiceManager> manager;
  static std::shared_ptr<VISWebService> service;
  auto collaborators = environment().collaborators();
  collaborators.localServer = std::make_shared<CapturingServer>();
  auto jobs = std::make_shared<RecordingJobs>();
  collaborators.jobManager = [jobs](std::shared_ptr<VISWebServiceManagers>) { return jobs; };
  manager = VISWebServiceManager::create(collaborators);
  auto identity =
      std::make_shared<vistest::FakeIdentity>("http://orvia.test/orvia", 3, 7, "Cl3arSessionText");
  if (!manager->startWebService(identity, &service) || !CapturingServer::post()) std::abort();
  environment().mainThread->runPending();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VISHTTPMessage message;
  message.method = "POST";
  message.target = "/";
  message.setHeader("Content-Type", "application/json");
  message.setHeader("Origin", "http://orvia.test");
  (void)message.appendBody(reinterpret_cast<const char*>(data), size);
  auto request = std::make_shared<VISHTTPLocalServerRequest>(message, false);
  bool answered = false;
  CapturingServer::post()(request, [&answered](std::shared_ptr<VISHTTPLocalResponses> response) {
    VIS_FUZZ_CHECK(response != nullptr, "every POST gets an answer");
    answered = true;
  });
  environment().mainThread->runPending();
  VIS_FUZZ_CHECK(answered, "the answer comes while the request is handled");
  // What the fake environment records would otherwise grow with every run.
  environment().log->clear();
  std::lock_guard<std::mutex> guard(environment().mutex);
  environment().notifications.clear();
  return 0;
}
