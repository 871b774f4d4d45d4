#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/VISHTTPOrviaServers.h"
#include "server/VISOrviaCommunications.h"
#include "server/VISOrviaCommunicationsFactory.h"
#include "server/VISSessionRequests.h"

// The Automation Manager client over the shared HTTP client and its own session tasks.
class VISAutomationManagerCommunication : public VISOrviaCommunications {
 public:
  // initWithIdentifier:orviaServer:; the session tasks default to a VISSessionRequest on the
  // process-wide session.
  VISAutomationManagerCommunication(std::shared_ptr<VISWebServiceIdentifier> identifier,
                                    std::shared_ptr<VISHTTPOrviaServers> orviaServer,
                                    std::shared_ptr<VISSessionRequests> session = nullptr);
  // Makes a VISAutomationManagerCommunication of the identity on the server client.
  static VISOrviaCommunicationsFactory factory();

  std::shared_ptr<VISWebServiceIdentifier> identifier() const override { return identifier_; }
  std::shared_ptr<VISHTTPOrviaServers> orviaServer() const { return orviaServer_; }

  [[nodiscard]] bool getDocumentFileName(std::string* name,
                                         const std::optional<VISDocumentRequest>& request,
                                         VISError* error = nullptr) override;
  [[nodiscard]] bool downloadDocument(const std::optional<VISDocumentRequest>& request,
                                      const VISPath& directory,
                                      const std::shared_ptr<VISFileIOWrappers>& fileIO,
                                      VISDownloadedFile* file, VISError* error = nullptr) override;
  [[nodiscard]] bool unlockDocument(const std::optional<VISDocumentRequest>& request,
                                    VISError* error = nullptr) override;
  [[nodiscard]] bool updateDocument(const std::optional<VISDocumentRequest>& request,
                                    const VISData& data, VISError* error = nullptr) override;
  [[nodiscard]] bool downloadDocument(const std::optional<VISDocumentRequest>& request,
                                      const std::string& name, const VISPath& directory,
                                      const std::shared_ptr<VISFileIOWrappers>& fileIO,
                                      VISDownloadedFile* file, VISError* error = nullptr) override;
  [[nodiscard]] bool downloadGenericDocument(const std::optional<VISDocumentRequest>& request,
                                             const std::string& name, const VISPath& directory,
                                             const std::shared_ptr<VISFileIOWrappers>& fileIO,
                                             VISDownloadedFile* file,
                                             VISError* error = nullptr) override;
  [[nodiscard]] bool getSystemSettings(std::string* settings, VISError* error = nullptr) override;
  [[nodiscard]] bool getLocalizationTokens(std::string* tokens, VISError* error = nullptr) override;
  [[nodiscard]] bool getSessionState(bool* state, VISError* error = nullptr) override;
  [[nodiscard]] bool notifyOrviaDesktopAgentPort(long port, VISError* error = nullptr) override;
  [[nodiscard]] bool notifyOrviaDesktopAgentPortSuccess(std::optional<long> port,
                                                        VISError* error = nullptr) override;
  [[nodiscard]] bool notifyOrviaDesktopAgentPortFailure(long code,
                                                        VISError* error = nullptr) override;
  [[nodiscard]] bool createDocument(long* documentId, const std::string& name,
                                    const std::string& category, const std::string& ownerType,
                                    const std::string& ownerId, const std::optional<VISData>& data,
                                    VISError* error = nullptr) override;
  [[nodiscard]] bool createDocumentFromResource(long* documentId, const VISLoadedResource& resource,
                                                const std::string& category,
                                                const std::string& ownerType,
                                                const std::string& ownerId,
                                                VISError* error = nullptr) override;
  [[nodiscard]] bool documentLibraryUploadComplete(const std::string& json,
                                                   VISError* error = nullptr) override;
  [[nodiscard]] bool getResource(const std::string& resource, const VISPath& directory,
                                 const std::shared_ptr<VISFileIOWrappers>& fileIO, VISPath* target,
                                 VISError* error = nullptr) override;
  [[nodiscard]] bool retrieveFromInternet(std::shared_ptr<VISLoadedResource>* resource,
                                          const std::string& URL,
                                          VISError* error = nullptr) override;
  [[nodiscard]] bool retrieveFromInternetToFolder(std::shared_ptr<VISLoadedResource>* resource,
                                                  const std::string& URL, const VISPath& folder,
                                                  const VISDownloadLimits& limits,
                                                  VISError* error = nullptr) override;
  std::string uniqueName() const override;

  // The servlet URL with the connection parameters and `parameters` (which win) as query.
  std::string createRequestURL(const std::map<std::string, std::string>& parameters) const;
  // Appends "&key=value" (TIMEZONE unencoded); a pair whose key or value encodes empty is left
  // out.
  static void buildQueryString(const std::string& key, const std::string& value, std::string* into);
  // Sends through the HTTP client with the JSESSIONID cookie; a non-200 answer fails with the
  // status as code ("HTTP %@ - %@"). Without `into` it returns false at once.
  [[nodiscard]] bool dispatchRequest(const std::string& URL, const std::string& method,
                                     const std::optional<VISData>& body,
                                     std::shared_ptr<VISHTTPOrviaResponse>* into,
                                     VISError* error = nullptr);
  // 1 gives "AM_GDOC", 2 gives "AM_EDOC", others fail with 1002.
  [[nodiscard]] static bool servletCommandForDocumentAccessType(long accessType,
                                                                std::string* command,
                                                                VISError* error = nullptr);
  // The Cookie header for JSESSIONID = session id.
  std::vector<std::pair<std::string, std::string>> cookieHeaders() const;
  // Every ":" and "/" replaced by a blank; a name that would not stay inside the folder
  // ("", ".", "..", NUL, ...) is made safe.
  static std::string sanitizeFileName(const std::string& name);
  // Content-Disposition name (=?UTF-8?B?...?= decoded), else the URL's last segment when it
  // has a ".", else "Untitled.dat".
  static std::string filenameFromURLResponse(const VISHTTPURLResponse& response);
  static bool hasContentDispositionHeader(const VISHTTPURLResponse& response);
  // Percent-encoding of the protocol: letters and digits (also non-ASCII ones), "-._~/?" stay.
  static std::string URLEncode(const std::string& text);

  const std::vector<std::string>& forbiddenFileNameCharacters() const {
    return forbiddenFileNameCharacters_;
  }

 private:
  [[nodiscard]] bool getText(const std::map<std::string, std::string>& parameters,
                             std::string* text, VISError* error);
  [[nodiscard]] bool downloadWithCommand(const std::string& command,
                                         const VISDocumentRequest& request, const std::string& name,
                                         const VISPath& directory,
                                         const std::shared_ptr<VISFileIOWrappers>& fileIO,
                                         VISDownloadedFile* file, VISError* error);
  [[nodiscard]] bool upload(const std::string& URL, const std::string& contentType,
                            const VISData& body, std::optional<VISData>* answer, VISError* error);
  // The AM_PDOC URL of a new library document named `name`.
  std::string libraryDocumentURL(const std::string& name, const std::string& category,
                                 const std::string& ownerType, const std::string& ownerId) const;
  [[nodiscard]] static bool decodeNewDocumentId(const std::optional<VISData>& answer,
                                                long* documentId, VISError* error);
  std::string resourceURL(const std::string& resource) const;

  std::shared_ptr<VISWebServiceIdentifier> identifier_;
  std::shared_ptr<VISHTTPOrviaServers> orviaServer_;
  std::shared_ptr<VISSessionRequests> session_;
  std::vector<std::string> forbiddenFileNameCharacters_;
};
