#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "foundation/VISMainThread.h"
#include "foundation/VISNumber.h"
#include "webservice/VISWebServiceCollaborators.h"

class VISOrviaLocalization;
class VISWebRequestProcessors;

// One running local web service of a connection identity: certificates when the server is
// https, a random port of the identity's range, the request processor, and a session check
// after ten minutes without a valid request.
class VISWebService : public std::enable_shared_from_this<VISWebService> {
 public:
  static constexpr std::chrono::seconds kSessionCheckInterval{600};

  VISWebService(std::shared_ptr<VISWebServiceIdentifier> identifier,
                std::shared_ptr<VISWebServiceManagers> webServiceManager,
                const VISWebServiceCollaborators& collaborators);
  ~VISWebService();

  [[nodiscard]] bool start(VISError* error = nullptr);
  void shutdown();

  // Posts to the main thread: cancel the pending check and, while a port is open, arm a new one.
  void resetActivityTimer();
  void stopTimer();
  // The server's answer is awaited off the main thread; the service is stopped (or the next check
  // armed) on the main thread when it has come.
  void checkAndNotifyIfSessionNotValid();
  // The request's session id must equal the identity's exactly, then the domain id as a number
  // (7.5 is not domain 7).
  [[nodiscard]] bool validateSignaturePayload(const std::string& sessionId,
                                              const VISNumber& domainId,
                                              VISError* error = nullptr) const;
  // AM_PRXY for the identity through a new Automation Manager client: false with the error when
  // the query failed; otherwise true, with `valid` false when the server rejected the session.
  [[nodiscard]] bool getSessionState(bool* valid, VISError* error = nullptr) const;

  std::vector<uint16_t> createListOfValidPorts() const;
  [[nodiscard]] static bool getRandomPort(std::vector<uint16_t>* ports, uint16_t* port,
                                          VISError* error = nullptr);
  [[nodiscard]] bool openRandomPort(std::vector<uint16_t>* ports,
                                    std::shared_ptr<VISHTTPLocalServers>* server,
                                    VISError* error = nullptr);
  [[nodiscard]] bool openPort(uint16_t port, std::shared_ptr<VISHTTPLocalServers>* server,
                              VISError* error = nullptr);
  [[nodiscard]] bool prepareCryptography(VISError* error = nullptr);

  std::shared_ptr<VISWebServiceIdentifier> identifier() const { return identifier_; }
  std::shared_ptr<VISWebServiceManagers> webServiceManager() const { return manager_.lock(); }
  std::shared_ptr<VISHTTPLocalServers> localServer() const;
  // The running server's port, 0 while none is open.
  uint16_t port() const;
  // "http" or "https", from the identity's server URL.
  std::string scheme() const;
  // "Web Service (<port>)", or "Web Service" while no port is open.
  std::string logIdentifier() const;
  bool hasPendingSessionCheck() const;

 private:
  void log(const std::string& message, long indentation) const;
  // An error notification with the phrase of the identity's phrase set.
  void notifyError(std::string (VISOrviaLocalization::*phrase)() const) const;
  std::string maskedSessionId() const;
  void armTimer();
  void handleSessionState(bool answered, bool valid, const VISError& error);

  std::shared_ptr<VISWebServiceIdentifier> identifier_;
  std::weak_ptr<VISWebServiceManagers> manager_;
  VISWebServiceCollaborators collaborators_;
  std::shared_ptr<VISCryptographyManagers> cryptographyManager_;
  std::shared_ptr<VISWebRequestProcessors> webRequestProcessor_;
  mutable std::recursive_mutex lock_;
  std::shared_ptr<VISHTTPLocalServers> localServer_;
  bool started_ = false;
  std::optional<VISMainThread::TimerId> checkSessionTimer_;
};
