#include "email/VISSaveFilesToDoclib.h"

#include <glib.h>
#include <syslog.h>

#include "email/VISSaveFilesToDoclibPayload.h"
#include "foundation/VISErrors.h"
#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISLaunchServices.h"
#include "foundation/VISNotificationManagers.h"
#include "foundation/VISOrviaLocalizations.h"
#include "foundation/VISStringHelpers.h"
#include "jobs/VISDocumentUploadResponse.h"
#include "jobs/VISUriDocumentUploadResponseInfo.h"
#include "json/VISClassInfoBuilder.h"
#include "server/VISDownloadLimits.h"
#include "server/VISLoadedResource.h"
#include "server/VISOrviaCommunications.h"
#include "server/VISWebServiceIdentifier.h"

namespace {

std::shared_ptr<VISUriDocumentUploadResponseInfo> result(const std::string& url, int64_t id,
                                                         const std::string& error) {
  VISNumber number(static_cast<long long>(id));
  if (auto made = VISUriDocumentUploadResponseInfo::create(url, number, error)) return made;
  // The record refuses an empty address; the server still learns what became of that item.
  auto info = std::make_shared<VISUriDocumentUploadResponseInfo>();
  info->setUrl(url);
  info->setDocumentId(number);
  info->setError(error);
  return info;
}

// Whether the text is an absolute URI by the rules of RFC 3986.
bool isURI(const std::string& text, std::string* scheme) {
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!uri) return false;
  *scheme = VISStringHelpers::toLower(g_uri_get_scheme(uri));
  g_uri_unref(uri);
  return true;
}

}  // namespace

VISSaveFilesToDoclib::VISSaveFilesToDoclib(std::shared_ptr<VISSaveFilesToDoclibPayload> payload,
                                           std::shared_ptr<VISWebServiceIdentifier> identifier,
                                           const VISJobContext& context)
    : VISOneShotJob("VISSaveFilesToDoclib", std::move(identifier), context),
      payload_(std::move(payload)) {}

const VISClassInfo& VISSaveFilesToDoclib::staticClassInfo() {
  static const VISClassInfo info = describe<VISSaveFilesToDoclib>("VISSaveFilesToDoclib");
  return info;
}

std::shared_ptr<VISSignaturePayload> VISSaveFilesToDoclib::payload() const {
  return payload_;
}

void VISSaveFilesToDoclib::run() {
  VISError error;
  auto phrases = localization();
  notify(phrases ? phrases->saveFilesToDoclib() : "", VISNotificationTypeInformation);
  Results results = processItems();
  if (sendFinalResponse(results, &error)) {
    writeLog("Completed.", 2);
  } else {
    writeLog("Error sending final response: " + error.description, 2);
  }
  if (phrases) {
    notify(itemsContainErrors(results) ? phrases->saveFilesToDoclibFailed() : phrases->completed(),
           VISNotificationTypeError);
  }
  cleanupAndNotify();
}

VISSaveFilesToDoclib::Results VISSaveFilesToDoclib::processItems() {
  Results results;
  const auto& items = payload_->files();
  const std::size_t total = items.size();
  auto phrases = localization();
  for (std::size_t number = 1; number <= total; ++number) {
    const auto& item = items[number - 1];
    // An item without a URL gets no result; an empty one is an invalid URI like any other.
    if (item && item->url()) {
      const std::string text = *item->url();
      writeLog("Processing item " + std::to_string(number) + " of " + std::to_string(total) + ": " +
                   text,
               2);
      if (auto made = processItem(VISStringHelpers::replaceAll(text, "#", "%23"))) {
        results.push_back(made);
      }
    }
    notify(phrases ? phrases->processedX(static_cast<long>(number), static_cast<long>(total)) : "",
           VISNotificationTypeInformation);
  }
  return results;
}

std::shared_ptr<VISUriDocumentUploadResponseInfo> VISSaveFilesToDoclib::processItem(
    const std::string& text) {
  std::string scheme;
  if (!isURI(text, &scheme)) {
    writeLog("Skipping - invalid URL", 3);
    return result(text, 0, "Invalid URI");
  }
  std::shared_ptr<VISLoadedResource> resource;
  VISError error;
  bool loaded = scheme == "file" ? retrieveFromDisk(&resource, text, &error)
                                 : retrieveFromInternet(&resource, text, &error);
  if (!loaded) return result(text, 0, error.description);
  writeLog("Read " + formattedSize(resource->size()) + " successfully", 4);
  writeLog("Importing to Orvia...", 3);
  auto identity = identifier();
  const std::string userId = identity ? std::to_string(identity->userId()) : std::string();
  auto connection = makeCommunications();
  long documentId = 0;
  if (!connection) error = VISErrors::createError(VISErrorMissingValue, "No server connection");
  if (!connection || !connection->createDocumentFromResource(&documentId, *resource, "1", "USERID1",
                                                             userId, &error)) {
    writeLog("Error importing '" + text + "' - " + error.description, 4);
    return result(text, 0, error.description);
  }
  writeLog("Imported '" + resource->displayName() + "' as document ID " +
               std::to_string(documentId) + " against user ID " + userId,
           3);
  return result(text, documentId, "");
}

bool VISSaveFilesToDoclib::retrieveFromDisk(std::shared_ptr<VISLoadedResource>* resource,
                                            const std::string& url, VISError* error) {
  auto path = VISLaunchServices::sharedInstance()->localPath(url);
  const std::string name = path ? path->filename().string() : std::string();
  writeLog("Document name is:   " + name, 3);
  writeLog("Reading data from:  " + url, 3);
  // Read like the job state files: a regular file only, never blocking, within a size limit,
  // and sent from the open file rather than from a copy in memory.
  std::shared_ptr<VISUploadFile> file;
  VISError readError;
  if (!path) readError = VISErrors::createError(VISErrorInvalidValue, "Not a local file: " + url);
  if (!path || !VISUploadFile::open(*path, VISDownloadLimits::fromEnvironment().maxBytes, &file,
                                    &readError)) {
    const std::string message = "Error - cannot process this item:  " + readError.description;
    writeLog(message, 3);
    return VISErrors::fail(error, VISErrorBadRequest, message);
  }
  if (resource) *resource = std::make_shared<VISLoadedResource>(name, std::move(file));
  return true;
}

bool VISSaveFilesToDoclib::retrieveFromInternet(std::shared_ptr<VISLoadedResource>* resource,
                                                const std::string& url, VISError* error) {
  writeLog("Submitting GET request to " + url, 3);
  auto connection = makeCommunications();
  if (!connection) return VISErrors::fail(error, VISErrorMissingValue, "No server connection");
  if (!connection->retrieveFromInternetToFolder(resource, url, jobFolder(),
                                                VISDownloadLimits::fromEnvironment(), error)) {
    return false;
  }
  writeLog("Received response OK", 4);
  return true;
}

bool VISSaveFilesToDoclib::sendFinalResponse(const Results& results, VISError* error) {
  writeLog("Send final JSON response to Orvia...", 2);
  VISDocumentUploadResponse response(results, "");
  std::string json;
  if (!response.serializeForServer(&json, error)) return false;
  syslog(LOG_INFO, "%s", json.c_str());
  auto connection = makeCommunications();
  if (!connection) return VISErrors::fail(error, VISErrorMissingValue, "No server connection");
  return connection->documentLibraryUploadComplete(json, error);
}

bool VISSaveFilesToDoclib::itemsContainErrors(const Results& results) {
  for (const auto& item : results) {
    if (item && !item->error().value_or("").empty()) return true;
  }
  return false;
}

std::string VISSaveFilesToDoclib::formattedSize(std::size_t bytes) {
  gchar* text = g_format_size(static_cast<guint64>(bytes));
  std::string size = text ? text : "";
  g_free(text);
  return size;
}
