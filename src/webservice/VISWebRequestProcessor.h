#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISError.h"
#include "json/VISJsonSerializer.h"
#include "webservice/VISWebRequestProcessors.h"
#include "webservice/VISWebServiceCollaborators.h"

class VISApplicationWrappers;
struct VISClassInfo;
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
  VISWebRequestProcessor(std::weak_ptr<VISWebService> webService,
                         std::shared_ptr<VISJobManagers> jobManager,
                         VISWebServiceCollaborators collaborators,
                         std::shared_ptr<VISWebContentHandler> contentHandler);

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
  using Request = std::shared_ptr<VISHTTPLocalRequests>;
  using Response = std::shared_ptr<VISHTTPLocalResponses>;
  using Payload = std::shared_ptr<VISSignaturePayload>;

  Response handleJSONRequest(const Request& request);
  [[nodiscard]] bool validateSession(const VISSignaturePayload& envelope, VISError* error);
  std::shared_ptr<VISWebJsonResponsePayload> instantResponse(const VISSignaturePayload& envelope);
  // The body is parsed once: the envelope, the source and the payload are read from its document.
  using Document = VISJsonSerializer::Document;
  Response handleBackgroundJob(const Request& request, const VISSignaturePayload& envelope,
                               const Document& body);
  [[nodiscard]] bool deserializePayload(Payload* payload, const VISSignaturePayload& envelope,
                                        const Document& body, int* errorType, VISError* error);
  // The `source` of a request whose kind depends on it, read from the body as a document-open
  // payload.
  [[nodiscard]] bool readSource(std::string* source, const Document& body, VISError* error);
  [[nodiscard]] bool deserializeAs(const VISClassInfo& type, Payload* payload, const Document& body,
                                   VISError* error);
  Response createJsonResponse(const std::shared_ptr<VISWebJsonResponsePayload>& answer,
                              const Request& request);
  Response jsonAnswer(int statusCode, const std::string& message, const Request& request);
  Response handleNotFound(const Request& request, bool withBody);
  Response handleInternalServerError(const Request& request, bool withBody,
                                     const std::string& serverError);
  Response updateSupportMode(const Request& request, Response response);
  std::map<std::string, std::string> pageReplacements() const;
  std::string logIdentifier() const;
  void log(const std::string& message, long indentation = 1) const;

  std::weak_ptr<VISWebService> webService_;
  std::shared_ptr<VISJobManagers> jobManager_;
  VISWebServiceCollaborators collaborators_;
  std::shared_ptr<VISWebContentHandler> contentHandler_;
  std::vector<std::string> suppressedPayloadTypes_;
  std::string listenerVersion_;
};
