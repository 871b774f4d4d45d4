/*
 * Turns the HTTP requests of one web service into responses. GET and OPTIONS look the path up in
 * the content handler; POST takes a JSON body through parsing, envelope validation and a session
 * check, then to an instant answer or a background job. JSON outcomes, refusals included, travel
 * as HTTP 200 with their own status code in the body, while 404 and 500 are kept for unknown paths
 * and answers that cannot be built. The service is held weakly and locked at each use, so code
 * here must cope with its absence.
 */
#include "webservice/VISWebRequestProcessor.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <string_view>

#include "foundation/VISApplicationWrappers.h"
#include "foundation/VISErrors.h"
#include "foundation/VISLocalizationManagers.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalization.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISSecretMasking.h"
#include "foundation/VISStringHelpers.h"
#include "jobs/VISBackgroundJobs.h"
#include "jobs/VISDocumentOpenBasePayload.h"
#include "jobs/VISJobManagers.h"
#include "jobs/VISRequestKinds.h"
#include "jobs/VISSignaturePayload.h"
#include "json/VISJsonSerializer.h"
#include "server/VISWebServiceIdentifier.h"
#include "webservice/VISFontsWebJsonResponse.h"
#include "webservice/VISHTTPLocalRequests.h"
#include "webservice/VISHTTPLocalServerResponse.h"
#include "webservice/VISHTTPLocalServers.h"
#include "webservice/VISNetworkViews.h"
#include "webservice/VISWebContentHandler.h"
#include "webservice/VISWebJsonResponsePayload.h"
#include "webservice/VISWebService.h"
#include "webservice/VISWebServiceManagers.h"

namespace {
const char* kHTMLType = "text/html; charset=utf-8";
const char* kJSONType = "application/json; charset=utf-8";

// Changes single bytes. The unsigned char parameter matters because toupper is undefined for
// negative char values.
std::string uppercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// Counts code points by skipping continuation bytes, which have the form 10xxxxxx. The two bytes
// C3 A9 count as one: C3 masks to C0, A9 masks to 80.
size_t characterCount(std::string_view utf8) {
  return static_cast<size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

// The listener version is read from the member collaborators_, as the parameter has been moved
// from by then; collaborators_ must therefore be declared before listenerVersion_. The suppressed
// types are written in upper case because they are compared with an upper-cased type.
VISWebRequestProcessor::VISWebRequestProcessor(std::weak_ptr<VISWebService> webService,
                                               std::shared_ptr<VISJobManagers> jobManager,
                                               VISWebServiceCollaborators collaborators,
                                               std::shared_ptr<VISWebContentHandler> contentHandler)
    : webService_(std::move(webService)),
      jobManager_(std::move(jobManager)),
      collaborators_(std::move(collaborators)),
      contentHandler_(std::move(contentHandler)),
      suppressedPayloadTypes_{"APPOINTMENTINFO", "TASKINFO"},
      // Read once: every answer names it, and the version file is on disk.
      listenerVersion_(collaborators_.application ? collaborators_.application->webListenerVersion()
                                                  : std::string()) {}

std::string VISWebRequestProcessor::ISODate() {
  // Every answer carries the date, which changes once a second: each thread formats it then.
  thread_local std::time_t formattedSecond = -1;
  thread_local std::string formatted;
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Testing for a difference, not for a later time, also renews the text when the clock is set
  // back.
  if (seconds != formattedSecond) {
    formatted = ISODate(now);
    formattedSecond = seconds;
  }
  return formatted;
}

std::string VISWebRequestProcessor::ISODate(std::chrono::system_clock::time_point time) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  // gmtime_r fills the local struct, so threads do not share a buffer as with gmtime. UTC is what
  // the literal Z in the format promises.
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// Returns a fresh map each time, so a caller may add its own headers, as handleOPTIONS does.
std::map<std::string, std::string> VISWebRequestProcessor::createStandardHeaders() const {
  std::map<std::string, std::string> headers = VISHTTPLocalServerResponse::accessControlHeaders();
  headers["Server"] = listenerVersion_;
  headers["Date"] = ISODate();
  return headers;
}

std::string VISWebRequestProcessor::logIdentifier() const {
  auto service = webService_.lock();
  return service ? service->logIdentifier() : "Web Service";
}

void VISWebRequestProcessor::log(const std::string& message, long indentation) const {
  if (collaborators_.log) collaborators_.log->writeLogEntry(message, indentation, logIdentifier());
}

// Without a service or its identity only {ODANAME} is supplied. The other placeholders then stay
// in the page as written, because fill touches only names it is given.
std::map<std::string, std::string> VISWebRequestProcessor::pageReplacements() const {
  std::map<std::string, std::string> replacements{{"{ODANAME}", listenerVersion_}};
  auto service = webService_.lock();
  if (!service || !service->identifier()) return replacements;
  auto identity = service->identifier();
  // Every answer may be read by any web site (Access-Control-Allow-Origin: *), so a page never
  // carries the session id in clear.
  replacements["{SESSIONID}"] = VISSecretMasking::maskSessionId(identity->sessionId());
  replacements["{DOMAINID}"] = std::to_string(identity->domainId());
  replacements["{ODAPORT}"] = std::to_string(service->port());
  replacements["{PROTOCOL}"] = service->scheme();
  return replacements;
}

// The stored page is a template, filled again for each request with the current values. A path
// without a page gets the 404 error page.
VISWebRequestProcessor::Response VISWebRequestProcessor::handleGET(Request request) {
  std::optional<std::string> content = contentHandler_->getContentFor(request->URL());
  std::optional<std::string> type = contentHandler_->getContentTypeFor(request->URL());
  if (!content || !type) return updateSupportMode(request, handleNotFound(request, true));
  std::string page = VISWebContentHandler::performReplacements(*content, pageReplacements());
  log("HTTP request: " + request->method() + " " + request->URL() + " => HTTP response: 200 OK");
  return updateSupportMode(request, VISHTTPLocalServerResponse::responseWithStatus(
                                        200, createStandardHeaders(), page, *type));
}

// Answers only for paths that have a page, and with an empty body in both outcomes.
VISWebRequestProcessor::Response VISWebRequestProcessor::handleOPTIONS(Request request) {
  if (!contentHandler_->getContentFor(request->URL())) {
    return updateSupportMode(request, handleNotFound(request, false));
  }
  auto headers = createStandardHeaders();
  headers["Allow"] = "GET, POST, OPTIONS";
  // Asked by Chromium before a page served from a network address may call localhost.
  if (strcasecmp(request->request().header("Access-Control-Request-Private-Network").c_str(),
                 "true") == 0) {
    headers["Access-Control-Allow-Private-Network"] = "true";
  }
  log("HTTP request: " + request->method() + " " + request->URL() + " => HTTP response: 200 OK");
  return updateSupportMode(
      request, VISHTTPLocalServerResponse::responseWithStatus(200, headers, "", kHTMLType));
}

VISWebRequestProcessor::Response VISWebRequestProcessor::handlePOST(Request request) {
  // JSON is accepted at the root path only. A page path such as "/index.htm" works for GET but
  // gives 404 here.
  if (request->path() != "/") return updateSupportMode(request, handleNotFound(request, true));
  return updateSupportMode(request, handleJSONRequest(request));
}

// The checks run in a fixed order, and the first failure decides the status: malformed, validation
// failed, then unauthorized. The body is parsed once, and the resulting document is read again
// later as the concrete payload class.
VISWebRequestProcessor::Response VISWebRequestProcessor::handleJSONRequest(const Request& request) {
  // The body is read in place, never copied.
  const std::string* body = request->utf8Body();
  if (!body)
    return jsonAnswer(VISWebResponseMalformedRequest, "The request body is not UTF-8 text",
                      request);
  Payload envelope;
  VISError error;
  std::shared_ptr<const Document> document = VISJsonSerializer::parse(*body, &error);
  // The null test must come first, since the second operand dereferences document.
  if (!document ||
      !deserializeAs(VISSignaturePayload::staticClassInfo(), &envelope, *document, &error)) {
    return jsonAnswer(VISWebResponseMalformedRequest, error.description, request);
  }
  if (!envelope->validate(&error))
    return jsonAnswer(VISWebResponseValidationFailed, error.description, request);
  // Stands before instantResponse, so logout and the font list need a valid session too.
  if (!validateSession(*envelope, &error))
    return jsonAnswer(VISWebResponseUnauthorized, error.description, request);
  // Reached only after the session check, so refused requests do not reset the timer.
  if (auto service = webService_.lock()) service->resetActivityTimer();
  // A null answer means the type is not an instant one and goes on to the job path.
  if (auto answer = instantResponse(*envelope)) return createJsonResponse(answer, request);
  return handleBackgroundJob(request, *envelope, *document);
}

// Checks in two stages: first the session id and domain against the service, then the session
// state the service reports. An absent domain id is compared as 0 and an absent session id as
// empty text.
bool VISWebRequestProcessor::validateSession(const VISSignaturePayload& envelope, VISError* error) {
  auto service = webService_.lock();
  if (!service) {
    return VISErrors::fail(error, VISErrorNotFound, "The request's sessionId is invalid");
  }
  VISNumber domainId = envelope.domainId().value_or(VISNumber(0));
  if (!service->validateSignaturePayload(envelope.sessionId().value_or(""), domainId, error)) {
    return false;
  }
  bool valid = false;
  // A failed query keeps the error it set; a query that succeeds but reports an invalid session
  // gets the rejection error below.
  if (!service->getSessionState(&valid, error)) return false;
  if (!valid) {
    return VISErrors::fail(error, VISErrorSessionRejected, "Session was rejected by Orvia");
  }
  return true;
}

// Handles the types that need no job, in any letter case, and returns null for the rest.
std::shared_ptr<VISWebJsonResponsePayload> VISWebRequestProcessor::instantResponse(
    const VISSignaturePayload& envelope) {
  std::string type = uppercase(envelope.type().value_or(""));
  if (type == "GETSYSTEMFONTS")
    return VISFontsWebJsonResponse::initWithResponse(VISWebResponseAcknowledged, "OK");
  if (type != "LOGOUT") return nullptr;
  if (collaborators_.log) collaborators_.log->writeLogEntry("Executing logout...", 1);
  auto service = webService_.lock();
  if (service) {
    // Runs while this request is still being handled, so stopWebService must not wait for the
    // request to end. The local service pointer keeps the object alive through the call.
    if (auto manager = service->webServiceManager()) manager->stopWebService(service->identifier());
  }
  auto phrases = collaborators_.localizer ? collaborators_.localizer->lastLocalization() : nullptr;
  // The notification needs both a notifier and a localization; the logout is acknowledged without
  // them too.
  if (collaborators_.notifier && phrases) {
    collaborators_.notifier->show(phrases->disconnected(), phrases->appNameAndVersionLocalized(),
                                  VISNotificationTypeInformation);
  }
  return VISWebJsonResponsePayload::initWithResponse(VISWebResponseAcknowledged, "OK");
}

// Creates and starts the job for a request whose envelope and session have already been accepted.
// Acknowledged means the job was handed over; its outcome is not part of this answer.
VISWebRequestProcessor::Response VISWebRequestProcessor::handleBackgroundJob(
    const Request& request, const VISSignaturePayload& envelope, const Document& body) {
  Payload payload;
  int errorType = VISWebResponseUnknownCommand;
  VISError error;
  if (!deserializePayload(&payload, envelope, body, &errorType, &error)) {
    // Also the way out for suppressed types, which arrive here with Acknowledged and "OK" and so
    // get a positive answer without a job.
    return jsonAnswer(errorType, error.description, request);
  }
  if (!jobManager_)
    return jsonAnswer(VISWebResponseUnknownCommand, "The job manager is not available", request);
  std::shared_ptr<VISBackgroundJobs> job;
  auto service = webService_.lock();
  // If the service has gone in the meantime, the job is created with a null identity.
  if (!jobManager_->createJob(&job, payload, service ? service->identifier() : nullptr, &error)) {
    return jsonAnswer(VISWebResponseUnknownCommand, error.description, request);
  }
  jobManager_->startBackgroundJob(job);
  return jsonAnswer(VISWebResponseAcknowledged, "OK", request);
}

// Finds the payload class for the request type and reads the body into it. On false, errorType and
// error together form the JSON answer, so both matter to the caller.
bool VISWebRequestProcessor::deserializePayload(Payload* payload,
                                                const VISSignaturePayload& envelope,
                                                const Document& body, int* errorType,
                                                VISError* error) {
  // The spelling as sent is used for the messages and the kind lookup; the upper-case form serves
  // only the suppressed list.
  std::string type = envelope.type().value_or("");
  std::string upper = uppercase(type);
  // The default for the failures below; only a suppressed type or a failed validation changes it.
  VISPointerHelpers::set(errorType, VISWebResponseUnknownCommand);
  const VISRequestKinds* kinds = collaborators_.requestKinds.get();
  if (std::find(suppressedPayloadTypes_.begin(), suppressedPayloadTypes_.end(), upper) !=
      suppressedPayloadTypes_.end()) {
    if (collaborators_.log) {
      collaborators_.log->writeLogEntry(
          "Type '" + type +
              "' has been accepted (The job is not implemented but should not show an error to "
              "the user)",
          2);
    }
    VISPointerHelpers::set(errorType, VISWebResponseAcknowledged);
    // Returns failure on purpose, to keep the caller from creating a job. For "TaskInfo" the
    // client still reads status 0 and "OK".
    return VISErrors::fail(error, VISErrorPlatformFailure, "OK");
  }
  if (!kinds || !kinds->hasType(type)) {
    return VISErrors::fail(error, VISErrorPlatformFailure, "Type '" + type + "' is not supported");
  }
  std::string source;
  // Some types map to several payload classes, and the source in the body decides between them.
  // For the others source stays empty.
  if (kinds->isChosenBySource(type) && !readSource(&source, body, error)) return false;
  const VISRequestKind* kind = kinds->find(type, source);
  if (!kind)
    return VISErrors::fail(error, VISErrorPlatformFailure,
                           "Document type '" + source + "' is not supported");
  if (!deserializeAs(*kind->payloadClass, payload, body, error)) return false;
  // The body had the right form but its values were refused, hence a status of its own. The
  // payload is already set at this point, so callers must go by the return value.
  if (!(*payload)->validate(error)) {
    VISPointerHelpers::set(errorType, VISWebResponseValidationFailed);
    return false;
  }
  return true;
}

// Reads the body as the base class just to learn its source. An absent source still succeeds with
// empty text, and the kind lookup then decides.
bool VISWebRequestProcessor::readSource(std::string* source, const Document& body,
                                        VISError* error) {
  Payload base;
  if (!deserializeAs(VISDocumentOpenBasePayload::staticClassInfo(), &base, body, error)) {
    return false;
  }
  auto document = std::dynamic_pointer_cast<VISDocumentOpenBasePayload>(base);
  VISPointerHelpers::set(source, document ? document->source().value_or("") : "");
  return true;
}

// Converts the parsed document into an object of the class described by type. The payload is set
// only on success, and then it is not null.
bool VISWebRequestProcessor::deserializeAs(const VISClassInfo& type, Payload* payload,
                                           const Document& body, VISError* error) {
  VISSerializableRef object;
  VISJsonSerializer reader;
  if (!reader.deserialize(body, type, &object, error)) return false;
  auto typed = std::dynamic_pointer_cast<VISSignaturePayload>(object);
  // The reader returns a general serializable object; one that is not a signature payload cannot
  // be validated or run as a job.
  if (!typed)
    return VISErrors::fail(error, VISErrorPlatformFailure, "The request is not a " + type.name);
  VISPointerHelpers::set(payload, typed);
  return true;
}

// A status outside the legal range makes initWithResponse return null, which createJsonResponse
// turns into a 500 answer.
VISWebRequestProcessor::Response VISWebRequestProcessor::jsonAnswer(int statusCode,
                                                                    const std::string& message,
                                                                    const Request& request) {
  return createJsonResponse(VISWebJsonResponsePayload::initWithResponse(statusCode, message),
                            request);
}

// Serializes the answer and wraps it in HTTP 200 whatever its JSON status, so clients must read
// statusCode in the body.
VISWebRequestProcessor::Response VISWebRequestProcessor::createJsonResponse(
    const std::shared_ptr<VISWebJsonResponsePayload>& answer, const Request& request) {
  std::string json;
  VISError error;
  if (!answer) {
    return handleInternalServerError(request, true, "The answer could not be made");
  }
  VISJsonSerializer writer(answer);
  if (!writer.serializeInto(&json, &error)) {
    return handleInternalServerError(request, true, error.description);
  }
  const std::string* body = request->utf8Body();
  // Logs the length of the request in characters, not its text; a body that is not UTF-8 counts as
  // 0.
  log("JSON request: " + std::to_string(characterCount(body ? *body : std::string_view())) +
      " characters => JSON response: " + std::to_string(answer->webResponseStatusCode()) + " (" +
      answer->statusCodeString() + ") - " + answer->statusMessage());
  return VISHTTPLocalServerResponse::responseWithStatus(200, createStandardHeaders(), json,
                                                        kJSONType);
}

// OPTIONS passes withBody as false and gets the 404 status and headers alone.
VISWebRequestProcessor::Response VISWebRequestProcessor::handleNotFound(const Request& request,
                                                                        bool withBody) {
  std::string body = withBody ? contentHandler_->getErrorPage(
                                    404, "The requested resource cannot be found", request->URL())
                              : "";
  log("HTTP request: " + request->method() + " " + request->URL() +
      " => HTTP response: 404 Not Found");
  return VISHTTPLocalServerResponse::responseWithStatus(404, createStandardHeaders(), body,
                                                        kHTMLType);
}

// The error text becomes part of the page shown to the client; the content handler escapes it.
VISWebRequestProcessor::Response VISWebRequestProcessor::handleInternalServerError(
    const Request& request, bool withBody, const std::string& serverError) {
  std::string body =
      withBody
          ? contentHandler_->getErrorPage(
                500, "The requested resource generated an internal server error. " + serverError,
                request->URL())
          : "";
  log("HTTP request: " + request->method() + " " + request->URL() +
      " => HTTP response: 500 Internal Server Error");
  return VISHTTPLocalServerResponse::responseWithStatus(500, createStandardHeaders(), body,
                                                        kHTMLType);
}

// Mirrors a finished exchange to the support-mode view and returns the response unchanged. It
// comes last because it needs the complete response text.
VISWebRequestProcessor::Response VISWebRequestProcessor::updateSupportMode(const Request& request,
                                                                           Response response) {
  auto service = webService_.lock();
  // Without a view the full texts are not built at all.
  if (!service || !collaborators_.networkView) return response;
  std::string requestText = request->fullRequestText();
  std::string responseText = response->fullResponseText();
  // The support-mode view shows the texts on screen: the session id appears masked there too.
  if (auto identity = service->identifier(); identity && !identity->sessionId().empty()) {
    // Both directions are masked, since a client sends the id in its JSON body. An empty id is
    // left out, as there is nothing to search for.
    std::string masked = VISSecretMasking::maskSessionId(identity->sessionId());
    requestText = VISStringHelpers::replaceAll(requestText, identity->sessionId(), masked);
    responseText = VISStringHelpers::replaceAll(responseText, identity->sessionId(), masked);
  }
  uint16_t port = service->port();
  // A service port of 0 is replaced by the port of the local server, if there is one, because the
  // view finds its entry by port text, such as "8080".
  if (port == 0 && service->localServer()) port = service->localServer()->port();
  collaborators_.networkView->updateListener(std::to_string(port), service->scheme(), requestText,
                                             responseText);
  return response;
}
