#include "webservice/VISWebService.h"

#include <openssl/rand.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "foundation/VISErrors.h"
#include "foundation/VISLocalizationManagers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalization.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISSecretMasking.h"
#include "foundation/VISSerialQueue.h"
#include "security/VISCryptographyManagers.h"
#include "server/VISOrviaCommunications.h"
#include "server/VISWebServiceIdentifier.h"
#include "webservice/VISHTTPLocalServers.h"
#include "webservice/VISWebContentHandler.h"
#include "webservice/VISWebRequestProcessor.h"
#include "webservice/VISWebServiceManagers.h"

namespace {
std::string format(const char* pattern, auto... values) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, pattern, values...);
  return buffer;
}

std::string schemeOf(const std::string& url) {
  size_t colon = url.find("://");
  std::string scheme = colon == std::string::npos ? "" : url.substr(0, colon);
  return strcasecmp(scheme.c_str(), "https") == 0 ? "https" : "http";
}

uint32_t random32() {
  uint32_t value = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
    value = static_cast<uint32_t>(std::random_device{}());
  }
  return value;
}
}  // namespace

VISWebService::VISWebService(std::shared_ptr<VISWebServiceIdentifier> identifier,
                             std::shared_ptr<VISWebServiceManagers> webServiceManager,
                             const VISWebServiceCollaborators& collaborators)
    : identifier_(std::move(identifier)),
      manager_(webServiceManager),
      collaborators_(collaborators),
      localServer_(collaborators.localServer) {
  if (collaborators_.cryptography) cryptographyManager_ = collaborators_.cryptography(identifier_);
}

VISWebService::~VISWebService() {
  if (started_ && collaborators_.mainThread && checkSessionTimer_) {
    collaborators_.mainThread->cancelTimer(*checkSessionTimer_);
  }
}

void VISWebService::log(const std::string& message, long indentation) const {
  if (collaborators_.log) collaborators_.log->writeLogEntry(message, indentation, logIdentifier());
}

void VISWebService::notifyError(std::string (VISOrviaLocalization::*phrase)() const) const {
  if (!collaborators_.notifier || !collaborators_.localizer) return;
  auto phrases = collaborators_.localizer->getLocalization(identifier_);
  if (!phrases) return;
  collaborators_.notifier->show(((*phrases).*phrase)(), phrases->appNameAndVersionLocalized(),
                                VISNotificationTypeError);
}

std::string VISWebService::maskedSessionId() const {
  return VISSecretMasking::maskSessionId(identifier_ ? identifier_->sessionId() : "");
}

std::string VISWebService::scheme() const {
  return schemeOf(identifier_ ? identifier_->URL() : "");
}

std::shared_ptr<VISHTTPLocalServers> VISWebService::localServer() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return localServer_;
}

uint16_t VISWebService::port() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return started_ && localServer_ ? localServer_->port() : 0;
}

std::string VISWebService::logIdentifier() const {
  uint16_t open = port();
  return open ? format("Web Service (%lu)", static_cast<unsigned long>(open)) : "Web Service";
}

bool VISWebService::prepareCryptography(VISError* error) {
  log("SECURITY", 0);
  if (scheme() != "https") {
    log("Orvia is using HTTP and does not require cryptography", 1);
    return true;
  }
  if (!cryptographyManager_) {
    return VISErrors::fail(error, VISErrorNoLocalhostCertificate,
                           "The localhost certificate is not installed");
  }
  VISError downloadError;
  if (!cryptographyManager_->downloadCertificates(&downloadError)) {
    notifyError(&VISOrviaLocalization::cryptographyResourcesMissing);
    VISPointerHelpers::set(error, downloadError);
    return false;
  }
  if (!cryptographyManager_->installCertificates()) {
    return VISErrors::fail(error, VISErrorNoLocalhostCertificate,
                           "The localhost certificate is not installed");
  }
  return true;
}

std::vector<uint16_t> VISWebService::createListOfValidPorts() const {
  long from = identifier_ ? identifier_->portFrom() : 0;
  long to = identifier_ ? identifier_->portTo() : 0;
  if (to < from) std::swap(from, to);
  from = std::max(from, 1L);
  to = std::min(to, 65535L);
  std::vector<uint16_t> ports;
  for (long port = from; port <= to; ++port) ports.push_back(static_cast<uint16_t>(port));
  return ports;
}

bool VISWebService::getRandomPort(std::vector<uint16_t>* ports, uint16_t* port, VISError* error) {
  if (!ports) {
    return VISErrors::fail(error, VISErrorMissingValue, "The port array is nil");
  }
  if (ports->empty()) {
    return VISErrors::fail(error, VISErrorEmptyValue, "The port array has zero elements");
  }
  size_t index = random32() % ports->size();
  VISPointerHelpers::set(port, (*ports)[index]);
  ports->erase(ports->begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool VISWebService::openRandomPort(std::vector<uint16_t>* ports,
                                   std::shared_ptr<VISHTTPLocalServers>* server, VISError* error) {
  VISPointerHelpers::set(server, nullptr);
  VISError lastError;
  while (true) {
    uint16_t port = 0;
    if (!getRandomPort(ports, &port, &lastError)) break;
    std::shared_ptr<VISHTTPLocalServers> opened;
    if (openPort(port, &opened, &lastError)) {
      VISPointerHelpers::set(server, opened);
      return true;
    }
    if (ports->empty()) break;
  }
  notifyError(&VISOrviaLocalization::connectionFailedNoPorts);
  return VISErrors::fail(error, VISErrorNoPort,
                         "There are no available ports.  Last error: " + lastError.description);
}

bool VISWebService::openPort(uint16_t port, std::shared_ptr<VISHTTPLocalServers>* server,
                             VISError* error) {
  if (!collaborators_.localServer) {
    return VISErrors::fail(error, VISErrorMissingValue, "The local server factory is missing");
  }
  std::shared_ptr<VISHTTPLocalServers> candidate =
      collaborators_.localServer->createNewServer(cryptographyManager_);
  std::weak_ptr<VISWebRequestProcessors> processor = webRequestProcessor_;
  auto route = [processor](auto handler) {
    return [processor, handler](std::shared_ptr<VISHTTPLocalRequests> request,
                                VISHTTPLocalServers::Completion completion) {
      if (auto strong = processor.lock()) completion(((*strong).*handler)(request));
    };
  };
  candidate->addDefaultHandlerForMethod("GET", route(&VISWebRequestProcessors::handleGET));
  candidate->addDefaultHandlerForMethod("POST", route(&VISWebRequestProcessors::handlePOST));
  candidate->addDefaultHandlerForMethod("OPTIONS", route(&VISWebRequestProcessors::handleOPTIONS));
  if (!candidate->start(port, error)) return false;
  VISPointerHelpers::set(server, candidate);
  return true;
}

bool VISWebService::start(VISError* error) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!webRequestProcessor_) {
    auto manager = manager_.lock();
    std::string folder = collaborators_.resourcesFolder;
    auto content = folder.empty()
                       ? VISWebContentHandler::sharedInstance(collaborators_.application)
                       : std::make_shared<VISWebContentHandler>(collaborators_.application, folder);
    webRequestProcessor_ = std::make_shared<VISWebRequestProcessor>(
        weak_from_this(), manager ? manager->jobManager() : nullptr, collaborators_, content);
  }
  if (!prepareCryptography(error)) return false;
  log("STARTING WEB SERVER FOR session ID " + maskedSessionId() + " between ports " +
          std::to_string(identifier_->portFrom()) + " and " + std::to_string(identifier_->portTo()),
      0);
  std::vector<uint16_t> ports = createListOfValidPorts();
  std::shared_ptr<VISHTTPLocalServers> server;
  VISError openError;
  if (!openRandomPort(&ports, &server, &openError)) {
    log(openError.description, 3);
    VISPointerHelpers::set(error, openError);
    return false;
  }
  log("Starting " + scheme() + " web server for session ID " + maskedSessionId() + " on port " +
          std::to_string(server->port()),
      1);
  localServer_ = server;
  started_ = true;
  resetActivityTimer();
  return true;
}

void VISWebService::shutdown() {
  std::shared_ptr<VISHTTPLocalServers> server;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (cryptographyManager_) cryptographyManager_->releaseIdentity();
    if (started_) server = localServer_;
    started_ = false;
    localServer_ = nullptr;
  }
  if (server) server->stop();
  stopTimer();
}

void VISWebService::stopTimer() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (checkSessionTimer_ && collaborators_.mainThread) {
    collaborators_.mainThread->cancelTimer(*checkSessionTimer_);
  }
  checkSessionTimer_.reset();
}

bool VISWebService::hasPendingSessionCheck() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return checkSessionTimer_.has_value();
}

void VISWebService::armTimer() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  stopTimer();
  if (port() == 0 || !collaborators_.mainThread) return;
  std::weak_ptr<VISWebService> weak = weak_from_this();
  checkSessionTimer_ = collaborators_.mainThread->scheduleOnce(
      std::chrono::duration_cast<std::chrono::milliseconds>(kSessionCheckInterval), [weak] {
        if (auto self = weak.lock()) self->checkAndNotifyIfSessionNotValid();
      });
}

void VISWebService::resetActivityTimer() {
  if (!collaborators_.mainThread) return;
  std::weak_ptr<VISWebService> weak = weak_from_this();
  collaborators_.mainThread->post([weak] {
    if (auto self = weak.lock()) self->armTimer();
  });
}

void VISWebService::checkAndNotifyIfSessionNotValid() {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    checkSessionTimer_.reset();  // this check has fired
  }
  std::weak_ptr<const VISWebService> asker = weak_from_this();
  auto ask = [asker](bool* valid, VISError* error) {
    auto self = asker.lock();
    return self && self->getSessionState(valid, error);
  };
  if (!collaborators_.sessionCheckQueue || !collaborators_.mainThread) {
    bool valid = false;
    VISError error;
    bool answered = ask(&valid, &error);
    handleSessionState(answered, valid, error);
    return;
  }
  std::weak_ptr<VISWebService> weak = weak_from_this();
  collaborators_.sessionCheckQueue->post([weak, ask, mainThread = collaborators_.mainThread] {
    bool valid = false;
    VISError error;
    bool answered = ask(&valid, &error);
    mainThread->post([weak, answered, valid, error] {
      if (auto self = weak.lock()) self->handleSessionState(answered, valid, error);
    });
  });
}

void VISWebService::handleSessionState(bool answered, bool valid, const VISError& error) {
  // Stopped or replaced by a new login of the same identity while the server was asked: the
  // answer concerns a session that no service serves any more.
  if (port() == 0) return;
  if (!answered) {
    log("Error: There was a problem obtaining session state: " + error.description, 1);
    return;
  }
  if (valid) {
    resetActivityTimer();
    return;
  }
  log(format("In the last %2ld minute(s) the Orvia session ID has expired",
             static_cast<long>(kSessionCheckInterval.count() / 60)),
      1);
  log("Session no longer valid for ID " + maskedSessionId(), 1);
  if (auto manager = manager_.lock()) manager->stopWebService(identifier_);
}

bool VISWebService::getSessionState(bool* valid, VISError* error) const {
  auto connection = collaborators_.communications
                        ? collaborators_.communications(identifier_, collaborators_.orviaServer)
                        : nullptr;
  if (!connection)
    return VISErrors::fail(error, VISErrorMissingValue, "The session state cannot be queried");
  return connection->getSessionState(valid, error);
}

bool VISWebService::validateSignaturePayload(const std::string& sessionId,
                                             const VISNumber& domainId, VISError* error) const {
  if (!identifier_ || sessionId != identifier_->sessionId()) {
    return VISErrors::fail(error, VISErrorNotFound, "The request's sessionId is invalid");
  }
  if (!(domainId == VISNumber(static_cast<int64_t>(identifier_->domainId())))) {
    return VISErrors::fail(error, VISErrorNotFound, "The request's domainId is invalid");
  }
  return true;
}
