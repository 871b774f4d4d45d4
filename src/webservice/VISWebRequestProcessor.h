#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "webservice/VISWebRequestProcessors.h"

class VISApplicationWrappers;
class VISJobManagers;
class VISLocalizationManagers;
class VISLogging;
class VISNotificationManagers;
class VISOrviaCommunications;
class VISOrviaNetworkControllers;
class VISSerializable;
class VISSignaturePayload;
class VISWebContentHandler;
class VISWebJsonResponsePayload;
class VISWebService;
class VISWebServiceIdentifier;

class VISWebRequestProcessor : public VISWebRequestProcessors {
 public:
  using CommunicationsFactory = std::function<std::shared_ptr<VISOrviaCommunications>(
      std::shared_ptr<VISWebServiceIdentifier>)>;

  VISWebRequestProcessor(std::weak_ptr<VISWebService> webService,
                         std::shared_ptr<VISJobManagers> jobManager,
                         std::shared_ptr<VISApplicationWrappers> application,
                         std::shared_ptr<VISLogging> log,
                         std::shared_ptr<VISNotificationManagers> notifier,
                         std::shared_ptr<VISLocalizationManagers> localizer,
                         std::shared_ptr<VISOrviaNetworkControllers> networkController,
                         std::shared_ptr<VISWebContentHandler> contentHandler,
                         CommunicationsFactory communications);

  std::shared_ptr<VISHTTPLocalResponses> handleGET(
      std::shared_ptr<VISHTTPLocalRequests> request) override;
  std::shared_ptr<VISHTTPLocalResponses> handlePOST(
      std::shared_ptr<VISHTTPLocalRequests> request) override;
  std::shared_ptr<VISHTTPLocalResponses> handleOPTIONS(
      std::shared_ptr<VISHTTPLocalRequests> request) override;

  std::map<std::string, std::string> createStandardHeaders() const;
  // The current time in UTC, "2026-01-31T09:05:00Z".
  static std::string ISODate();
  static std::string ISODate(std::chrono::system_clock::time_point time);

 private:
  std::shared_ptr<VISHTTPLocalResponses> handleJSONRequest(
      std::shared_ptr<VISHTTPLocalRequests> request);
  bool validateSession(const VISSignaturePayload& envelope, VISError* error);
  std::shared_ptr<VISWebJsonResponsePayload> instantResponse(const VISSignaturePayload& envelope);
  std::shared_ptr<VISHTTPLocalResponses> handleBackgroundJob(
      std::shared_ptr<VISHTTPLocalRequests> request, const VISSignaturePayload& envelope);
  bool deserializePayload(std::shared_ptr<VISSignaturePayload>* payload,
                          const VISSignaturePayload& envelope, const std::string& json,
                          int* errorType, VISError* error);
  bool deserializeDocumentPayload(std::shared_ptr<VISSignaturePayload>* payload,
                                  const std::string& json, VISError* error);
  bool deserializeAs(const std::string& className, std::shared_ptr<VISSignaturePayload>* payload,
                     const std::string& json, VISError* error);
  std::shared_ptr<VISHTTPLocalResponses> createJsonResponse(
      std::shared_ptr<VISWebJsonResponsePayload> answer,
      std::shared_ptr<VISHTTPLocalRequests> request);
  std::shared_ptr<VISHTTPLocalResponses> jsonAnswer(int statusCode, const std::string& message,
                                                    std::shared_ptr<VISHTTPLocalRequests> request);
  std::shared_ptr<VISHTTPLocalResponses> handleNotFound(
      std::shared_ptr<VISHTTPLocalRequests> request, bool withBody);
  std::shared_ptr<VISHTTPLocalResponses> handleInternalServerError(
      std::shared_ptr<VISHTTPLocalRequests> request, bool withBody,
      const std::string& serverError);
  std::shared_ptr<VISHTTPLocalResponses> updateSupportMode(
      std::shared_ptr<VISHTTPLocalRequests> request,
      std::shared_ptr<VISHTTPLocalResponses> response);
  std::map<std::string, std::string> pageReplacements() const;
  void log(const std::string& message, long indentation = 1) const;

  std::weak_ptr<VISWebService> webService_;
  std::shared_ptr<VISJobManagers> jobManager_;
  std::shared_ptr<VISApplicationWrappers> application_;
  std::shared_ptr<VISLogging> log_;
  std::shared_ptr<VISNotificationManagers> notifier_;
  std::shared_ptr<VISLocalizationManagers> localizer_;
  std::shared_ptr<VISOrviaNetworkControllers> networkController_;
  std::shared_ptr<VISWebContentHandler> contentHandler_;
  CommunicationsFactory communications_;
  std::vector<std::string> suppressedPayloadTypes_;
};
