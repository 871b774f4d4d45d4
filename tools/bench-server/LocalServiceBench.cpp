#include "LocalServiceBench.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "security/VISCryptographyManagers.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISHTTPOrviaServer.h"
#include "support/VISTestIdentity.h"
#include "webservice/VISHTTPLocalServer.h"
#include "webservice/VISWebService.h"
#include "webservice/VISWebServiceManager.h"

namespace {

using Clock = std::chrono::steady_clock;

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

size_t discard(char*, size_t size, size_t count, void*) {
  return size * count;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Request {
  const char* label;
  std::string path;
  std::string body;  // empty: GET
  bool freshConnection;
};

// The median in microseconds, or a negative number when a request failed.
double measure(const std::string& base, const Request& request, const std::string& caFile,
               int count) {
  CURL* curl = curl_easy_init();
  std::string url = base + request.path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  if (!request.body.empty()) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  }
  if (request.freshConnection) {
    curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  }
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    auto start = Clock::now();
    long status = 0;
    if (curl_easy_perform(curl) != CURLE_OK ||
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
      times.clear();
      break;
    }
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return times.empty() ? -1 : median(times);
}

}  // namespace

int runLocalServiceBench(const BenchIdentityFactory& identityFor, const std::string& servletURL,
                         int count) {
  VISServerIdentity identity = vistest::makeLocalhostIdentity();
  std::filesystem::path caFile = std::filesystem::temp_directory_path() / "vis-bench-localhost.pem";
  std::ofstream(caFile) << identity.certificatePEM;

  auto orviaServer = std::make_shared<VISHTTPOrviaServer>();
  auto sessionIdentity = identityFor(servletURL);
  VISWebServiceCollaborators collaborators;
  collaborators.localServer = std::make_shared<VISHTTPLocalServer>(nullptr);
  collaborators.resourcesFolder = std::string(VIS_SOURCE_DIR) + "/resources";
  // Every POST asks the Orvia server (the fake one, over HTTP) whether the session is valid.
  collaborators.orviaServer = orviaServer;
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
  if (!manager->startWebService(identityFor(servletURL), &plain, &error) ||
      !manager->startWebService(identityFor(secureURL), &secure, &error)) {
    std::fprintf(stderr, "the local service did not start: %s\n", error.description.c_str());
    return 1;
  }
  const std::string fonts = R"({"type":"GETSYSTEMFONTS","sessionId":"BENCH","domainId":7})";
  const std::vector<Request> requests = {
      {"static GET /index.htm, keep-alive", "/index.htm", "", false},
      {"POST GETSYSTEMFONTS, keep-alive", "/", fonts, false},
      {"static GET, new connection each", "/index.htm", "", true},
      {"POST GETSYSTEMFONTS, new connection each", "/", fonts, true},
  };
  std::string http = "http://localhost:" + std::to_string(plain->port());
  std::string https = "https://localhost:" + std::to_string(secure->port());
  std::printf("\nlocal web service, median over %d requests (libcurl, TLS 1.2+ P-256):\n", count);
  std::printf("%-42s %12s %12s %8s\n", "", "HTTP us", "HTTPS us", "ratio");
  int status = 0;
  for (const Request& request : requests) {
    double a = measure(http, request, caFile.string(), count);
    double b = measure(https, request, caFile.string(), count);
    if (a < 0 || b < 0) status = 1;
    std::printf("%-42s %12.1f %12.1f %8.2f\n", request.label, a, b, a > 0 ? b / a : 0.0);
  }
  manager->stopWebService(plain->identifier());
  manager->stopWebService(secure->identifier());
  std::filesystem::remove(caFile);
  return status;
}
