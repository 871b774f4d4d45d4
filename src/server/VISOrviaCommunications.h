#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"
#include "server/VISDocumentRequest.h"
#include "server/VISDownloadLimits.h"
#include "server/VISDownloadedFile.h"
#include "server/VISLoadedResource.h"

class VISFileIOWrappers;
class VISWebServiceIdentifier;

// The Automation Manager client of one connection identity. Every call blocks until the server
// has answered. A non-200 answer fails with the HTTP status as the error code and the text
// "HTTP <status> - <Reason>" (403 from AM_PRXY: session over, reported as state false; from
// AM_EDOC: locked by another user; from AM_PDOC: session ended). Transport errors keep their
// own domain and code. Instances are not shared between threads. A document call without a
// request fails with 1000 "<call>: the payload is nil".
class VISOrviaCommunications {
 public:
  virtual ~VISOrviaCommunications() = default;
  virtual std::shared_ptr<VISWebServiceIdentifier> identifier() const = 0;
  // AM_DNAM: the document's file name ("B64ENCODED_" bodies are Base64 of UTF-16LE).
  [[nodiscard]] virtual bool getDocumentFileName(std::string* name,
                                                 const std::optional<VISDocumentRequest>& request,
                                                 VISError* error = nullptr) = 0;
  // AM_DNAM, then AM_GDOC (view) or AM_EDOC (edit, takes the lock): writes the file into the
  // folder under the sanitised name; `file` keeps the server's name.
  [[nodiscard]] virtual bool downloadDocument(const std::optional<VISDocumentRequest>& request,
                                              const VISPath& directory,
                                              const std::shared_ptr<VISFileIOWrappers>& fileIO,
                                              VISDownloadedFile* file,
                                              VISError* error = nullptr) = 0;
  // AM_RDOC: releases the edit lock.
  [[nodiscard]] virtual bool unlockDocument(const std::optional<VISDocumentRequest>& request,
                                            VISError* error = nullptr) = 0;
  // AM_PDOC with RELEASE=true: stores the new content and releases the lock.
  [[nodiscard]] virtual bool updateDocument(const std::optional<VISDocumentRequest>& request,
                                            const VISData& data, VISError* error = nullptr) = 0;

  // AM_GDOC / AM_EDOC by the request's access type, with a name already known.
  [[nodiscard]] virtual bool downloadDocument(const std::optional<VISDocumentRequest>& request,
                                              const std::string& name, const VISPath& directory,
                                              const std::shared_ptr<VISFileIOWrappers>& fileIO,
                                              VISDownloadedFile* file,
                                              VISError* error = nullptr) = 0;
  // Always AM_GDOC (e-mail templates and attachments).
  [[nodiscard]] virtual bool downloadGenericDocument(
      const std::optional<VISDocumentRequest>& request, const std::string& name,
      const VISPath& directory, const std::shared_ptr<VISFileIOWrappers>& fileIO,
      VISDownloadedFile* file, VISError* error = nullptr) = 0;
  // AM_ASGT: the settings JSON text.
  [[nodiscard]] virtual bool getSystemSettings(std::string* settings,
                                               VISError* error = nullptr) = 0;
  // AM_LMGT with FILTER=ODA_*: the phrases text.
  [[nodiscard]] virtual bool getLocalizationTokens(std::string* tokens,
                                                   VISError* error = nullptr) = 0;
  // AM_PRXY: true with state true while valid; a 403 answer is true with state false.
  [[nodiscard]] virtual bool getSessionState(bool* state, VISError* error = nullptr) = 0;
  // ODA_SET_PORT with PORT as signed decimal text, unchecked.
  [[nodiscard]] virtual bool notifyOrviaDesktopAgentPort(long port, VISError* error = nullptr) = 0;
  // None fails with 1000, outside 1..65535 with 1002; otherwise sent.
  [[nodiscard]] virtual bool notifyOrviaDesktopAgentPortSuccess(std::optional<long> port,
                                                                VISError* error = nullptr) = 0;
  // Only -2 (no port), -3 (maintenance), -4 (incompatible version); others fail with 1002.
  [[nodiscard]] virtual bool notifyOrviaDesktopAgentPortFailure(long code,
                                                                VISError* error = nullptr) = 0;
  // AM_PDOC with SOURCE=DOCLIB: creates a library document; out: its decoded id.
  [[nodiscard]] virtual bool createDocument(long* documentId, const std::string& name,
                                            const std::string& category,
                                            const std::string& ownerType,
                                            const std::string& ownerId,
                                            const std::optional<VISData>& data,
                                            VISError* error = nullptr) = 0;
  // AM_PDOC with SOURCE=DOCLIB for an imported file, named by the resource; a resource held as
  // a file goes to the server straight from it. A failed upload reports the upload's own error
  // ("HTTP status code: 500"). The default hands the resource's bytes to createDocument (for
  // stand-ins of the server).
  [[nodiscard]] virtual bool createDocumentFromResource(
      long* documentId, const VISLoadedResource& resource, const std::string& category,
      const std::string& ownerType, const std::string& ownerId, VISError* error = nullptr) {
    VISData bytes = resource.data();
    if (resource.file() && !resource.file()->readAll(&bytes, error)) return false;
    return createDocument(documentId, resource.displayName(), category, ownerType, ownerId, bytes,
                          error);
  }
  // AM_DOCLIB_UPLOAD_COMPLETE: posts the import's summary, a JSON text, as it is.
  [[nodiscard]] virtual bool documentLibraryUploadComplete(const std::string& json,
                                                           VISError* error = nullptr) = 0;
  // GET of the servlet's folder plus `resource`; written under its last segment.
  [[nodiscard]] virtual bool getResource(const std::string& resource, const VISPath& directory,
                                         const std::shared_ptr<VISFileIOWrappers>& fileIO,
                                         VISPath* target, VISError* error = nullptr) = 0;
  // GET of any URL without cookie; named by Content-Disposition, the URL or "Untitled.dat".
  [[nodiscard]] virtual bool retrieveFromInternet(std::shared_ptr<VISLoadedResource>* resource,
                                                  const std::string& URL,
                                                  VISError* error = nullptr) = 0;
  // GET of an outside URL (a CV import's link) within `limits`: at most that many bytes, that
  // long and no slower, redirects followed, http and https only. The body goes to a file below
  // `folder` and comes out as a resource held as a file (the file's name is gone again by then);
  // the failure is the download's own error ("HTTP status code: 404"). The default fetches
  // into memory with retrieveFromInternet (for stand-ins of the server).
  [[nodiscard]] virtual bool retrieveFromInternetToFolder(
      std::shared_ptr<VISLoadedResource>* resource, const std::string& URL, const VISPath& folder,
      const VISDownloadLimits& limits, VISError* error = nullptr) {
    (void)folder;
    (void)limits;
    return retrieveFromInternet(resource, URL, error);
  }
  // "<server URL>-<domain id>-<user id>": the key of the connection's settings.
  virtual std::string uniqueName() const = 0;
};
