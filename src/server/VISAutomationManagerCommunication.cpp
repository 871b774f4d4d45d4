/*
 * Turns document, session and resource calls into HTTP requests for one web service. Servlet
 * commands become a URL in createRequestURL; most of them then go through dispatchRequest and the
 * server client, while library uploads and Internet downloads go through the session object. The
 * identifier is asked for the session id and the address on each call, so a request carries their
 * current values. Where an answer has a status other than 200, dispatchRequest, upload and
 * retrieveFromInternet report an error made from that status in place of the transport's own.
 */
#include "server/VISAutomationManagerCommunication.h"

#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "foundation/VISBase64.h"
#include "foundation/VISErrors.h"
#include "foundation/VISFileIOWrappers.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISStringHelpers.h"
#include "server/VISAutomationManagerHelpers.h"
#include "server/VISHTTPOrviaStatusHelper.h"
#include "server/VISLoadedResource.h"
#include "server/VISSessionRequest.h"
#include "server/VISURLComponents.h"
#include "server/VISWebServiceIdentifier.h"

namespace {

constexpr const char* kEncodedWordPrefix = "=?UTF-8?B?";
constexpr const char* kEncodedWordSuffix = "?=";
// The filter of the localisation manager's phrase request.
constexpr const char* kDefaultTokenFilter = "ODA_*";

// The encoded-word text of a Content-Disposition name: characters outside the Base64 alphabet
// (line breaks, padding) are skipped, then the rest is decoded.
std::string base64DecodeSkippingUnknown(const std::string& text) {
  std::string alphabetOnly;
  for (char c : text) {
    bool inAlphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '+' || c == '/';
    if (inAlphabet) alphabetOnly += c;
  }
  // Four Base64 characters carry three bytes, and a single one left over holds six bits, less than
  // a byte, so it is dropped: "QUJDR" is decoded as "QUJD", which is "ABC".
  if (alphabetOnly.size() % 4 == 1) alphabetOnly.pop_back();
  VISData bytes;
  VISBase64::decodeBytes(VISBase64::restorePadding(alphabetOnly), &bytes);
  return bytes;
}

// The servlet URL as commands address it (default ports left out), parsed once per URL: every
// command of a connection goes to the same servlet.
std::string servletAddress(const std::string& url) {
  // Never destroyed: calls may still run on other threads while the process exits.
  static auto* mutex = new std::mutex;
  static auto* addresses = new std::unordered_map<std::string, std::string>;
  {
    std::lock_guard lock(*mutex);
    // Returned as a copy made under the lock, because another thread may clear the map at any
    // moment after it.
    if (auto found = addresses->find(url); found != addresses->end()) return found->second;
  }
  std::string address = url;
  // Parsed without the lock. Two threads may both work out the same URL; they get the same
  // address, and emplace keeps the first. A URL that does not parse is used as it stands.
  if (auto servlet = VISURLComponents::parse(url)) {
    address = servlet->scheme() + "://" + servlet->hostForURL();
    if (servlet->port() && *servlet->port() != 80 && *servlet->port() != 443) {
      address += ":" + std::to_string(*servlet->port());
    }
    address += servlet->path();
  }
  std::lock_guard lock(*mutex);
  // Bounds the cache: at 64 addresses it starts again from empty, which costs a new parse and
  // nothing else.
  if (addresses->size() >= 64) addresses->clear();
  addresses->emplace(url, address);
  return address;
}

// What the protocol leaves as it is among the ASCII characters: letters, digits and "-._~/?".
bool isUnreservedASCII(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/' || c == '?';
}

bool isASCII(const std::string& text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void appendEncodedASCII(const std::string& text, std::string* into) {
  for (size_t at = 0; at < text.size(); ++at) {
    // A run of characters that stand as they are is appended at once.
    size_t end = at;
    while (end < text.size() && isUnreservedASCII(static_cast<unsigned char>(text[end]))) ++end;
    into->append(text, at, end - at);
    if (end == text.size()) return;
    // Moves on to the character that ended the run; the loop's own step then passes it once it is
    // encoded. "a&b" becomes "a%26b".
    at = end;
    auto byte = static_cast<unsigned char>(text[at]);
    into->push_back('%');
    into->push_back(VISStringHelpers::hexDigit(byte >> 4));
    into->push_back(VISStringHelpers::hexDigit(byte));
  }
}

void appendQueryText(const std::string& text, bool raw, std::string* into) {
  if (raw) {
    into->append(text);
  } else {
    appendEncodedASCII(text, into);
  }
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

VISAutomationManagerCommunication::VISAutomationManagerCommunication(
    std::shared_ptr<VISWebServiceIdentifier> identifier,
    std::shared_ptr<VISHTTPOrviaServers> orviaServer, std::shared_ptr<VISSessionRequests> session)
    : identifier_(std::move(identifier)),
      orviaServer_(std::move(orviaServer)),
      session_(session ? std::move(session) : std::make_shared<VISSessionRequest>()),
      forbiddenFileNameCharacters_{":", "/"} {}

VISOrviaCommunicationsFactory VISAutomationManagerCommunication::factory() {
  return [](std::shared_ptr<VISWebServiceIdentifier> identity,
            std::shared_ptr<VISHTTPOrviaServers> server) {
    return std::make_shared<VISAutomationManagerCommunication>(std::move(identity),
                                                               std::move(server));
  };
}

// ASCII text, what every command's query holds, is encoded byte by byte here; letters and
// digits beyond ASCII need the text's code points.
std::string VISAutomationManagerCommunication::URLEncode(const std::string& text) {
  if (!isASCII(text)) return VISStringHelpers::URLEncode(text);
  std::string encoded;
  encoded.reserve(text.size());
  appendEncodedASCII(text, &encoded);
  return encoded;
}

void VISAutomationManagerCommunication::buildQueryString(const std::string& key,
                                                         const std::string& value,
                                                         std::string* into) {
  if (!into) return;
  // The time zone pair goes out exactly as it is, whatever the case of its key; other pairs are
  // percent-encoded.
  bool raw = strcasecmp(key.c_str(), "TIMEZONE") == 0;
  // Both branches keep one rule: a pair with an empty key or value is left out entirely. Beyond
  // ASCII the test has to wait for the encoded text, since that may be empty even when the input
  // is not.
  if (isASCII(key) && isASCII(value)) {
    // Encoded in place: ASCII text encodes to nothing only when it is empty.
    if (key.empty() || value.empty()) return;
    into->push_back('&');
    appendQueryText(key, raw, into);
    into->push_back('=');
    appendQueryText(value, raw, into);
    return;
  }
  std::string encodedKey = URLEncode(key);
  std::string encodedValue = URLEncode(value);
  if (encodedKey.empty() || encodedValue.empty()) return;
  into->append("&").append(raw ? key : encodedKey).append("=").append(raw ? value : encodedValue);
}

std::string VISAutomationManagerCommunication::createRequestURL(
    const std::map<std::string, std::string>& parameters) const {
  const std::map<std::string, std::string> connection =
      identifier_->createConnectionQueryStringParameters();
  std::string URL = servletAddress(identifier_->URL());
  URL.reserve(URL.size() + 160);
  // Each pair brings its own "&" in front, so a query starts with "?&", as in "?&CMD=AM_PRXY".
  URL += '?';
  // Both maps in key order, the command's value in place of the connection's: the query of
  // their union, without building it.
  auto own = connection.begin();
  auto given = parameters.begin();
  while (own != connection.end() || given != parameters.end()) {
    // Takes the connection's pair while its key sorts first. This merge relies on both maps having
    // the same order: connection {A=1, CMD=x} and command {CMD=y, Z=2} give "&A=1&CMD=y&Z=2".
    if (given == parameters.end() || (own != connection.end() && own->first < given->first)) {
      buildQueryString(own->first, own->second, &URL);
      ++own;
      continue;
    }
    // The connection's pair of the same key is passed over without being written. That holds even
    // if the command's value is empty, and then the key is missing from the query altogether.
    if (own != connection.end() && own->first == given->first) ++own;
    buildQueryString(given->first, given->second, &URL);
    ++given;
  }
  return URL;
}

// Sends one request with the session cookie and succeeds only with status 200. The response
// pointer is required, so callers that do not care about the answer still have to provide one.
bool VISAutomationManagerCommunication::dispatchRequest(const std::string& URL,
                                                        const std::string& method,
                                                        const std::optional<VISData>& body,
                                                        std::shared_ptr<VISHTTPOrviaResponse>* into,
                                                        VISError* error) {
  if (!into) return false;
  std::map<std::string, std::string> cookies = {{"JSESSIONID", identifier_->sessionId()}};
  auto request = VISHTTPOrviaRequest::create(URL, method, cookies, body, error);
  if (!request) return false;
  long status = 0;
  VISError requestError;
  bool sent = orviaServer_->request(*request, into, &status, &requestError);
  if (sent && status == 200) return true;
  // The client classifies every non-200 answer as 1005; the caller needs the status itself
  // (403: session over or document locked), so such an answer is reported with it.
  if (status != 0 && status != 200) {
    VISPointerHelpers::set(error, *VISHTTPOrviaStatusHelper::createErrorFor(status));
  } else {
    VISPointerHelpers::set(error, requestError);
  }
  return false;
}

bool VISAutomationManagerCommunication::getText(
    const std::map<std::string, std::string>& parameters, std::string* text, VISError* error) {
  std::shared_ptr<VISHTTPOrviaResponse> response;
  if (!dispatchRequest(createRequestURL(parameters), "GET", std::nullopt, &response, error)) {
    return false;
  }
  // An answer without a body gives an empty text, not a failure. Commands whose status says enough
  // pass null for the text.
  if (text) *text = response->bodyText().value_or("");
  return true;
}

bool VISAutomationManagerCommunication::getSystemSettings(std::string* settings, VISError* error) {
  return getText({{"CMD", "AM_ASGT"}}, settings, error);
}

bool VISAutomationManagerCommunication::getLocalizationTokens(std::string* tokens,
                                                              VISError* error) {
  return getText({{"CMD", "AM_LMGT"}, {"FILTER", kDefaultTokenFilter}}, tokens, error);
}

// The return value says whether the question was answered, and the state holds the answer. The
// state is written in each case, so after a false return its false says nothing about the session.
bool VISAutomationManagerCommunication::getSessionState(bool* state, VISError* error) {
  VISError dispatchError;
  bool valid = getText({{"CMD", "AM_PRXY"}}, nullptr, &dispatchError);
  VISPointerHelpers::set(state, valid);
  if (valid) return true;
  // A rejected session is a valid answer: the state is false, the call succeeds and the error is
  // cleared. The domain is compared too, because the same number in another domain would mean
  // something else.
  if (dispatchError.code == VISErrorSessionRejected &&
      dispatchError.domain == VISError::kAgentDomain) {
    if (error) *error = VISError{};
    return true;
  }
  VISPointerHelpers::set(error, dispatchError);
  return false;
}

// Carries both a port and a failure code in the same parameter: the server gets PORT=8443 for a
// success and PORT=-3 for a failure. The two methods below keep the ranges apart.
bool VISAutomationManagerCommunication::notifyOrviaDesktopAgentPort(long port, VISError* error) {
  return getText({{"CMD", "ODA_SET_PORT"}, {"PORT", std::to_string(port)}}, nullptr, error);
}

bool VISAutomationManagerCommunication::notifyOrviaDesktopAgentPortSuccess(std::optional<long> port,
                                                                           VISError* error) {
  if (!port) {
    return VISErrors::fail(error, VISErrorMissingValue,
                           "The port was nil. Must be between 1 and 65535 inclusive.");
  }
  // Zero and negative numbers must not pass here, since the server could take a negative one for a
  // failure code; 70000 is refused as well.
  if (*port < 1 || *port > 65535) {
    return VISErrors::fail(error, VISErrorInvalidValue,
                           "The port was out of range: " + std::to_string(*port) +
                               ". Must be between 1 and 65535 inclusive.");
  }
  return notifyOrviaDesktopAgentPort(*port, error);
}

bool VISAutomationManagerCommunication::notifyOrviaDesktopAgentPortFailure(long code,
                                                                           VISError* error) {
  // Just these three codes are sent; any other number, a real port included, is refused before a
  // request is made.
  if (code != -2 && code != -3 && code != -4) {
    return VISErrors::fail(error, VISErrorInvalidValue,
                           "The port failure code was out of range: " + std::to_string(code));
  }
  return notifyOrviaDesktopAgentPort(code, error);
}

bool VISAutomationManagerCommunication::getDocumentFileName(
    std::string* name, const std::optional<VISDocumentRequest>& request, VISError* error) {
  if (!request)
    return VISErrors::fail(error, VISErrorMissingValue, "getDocumentFileName: the payload is nil");
  std::map<std::string, std::string> parameters = request->query();
  // Assigned after the query is copied, so the command wins over a CMD the request may already
  // hold. The other document commands do the same.
  parameters["CMD"] = "AM_DNAM";
  std::string body;
  if (!getText(parameters, &body, error)) return false;
  std::string decoded;
  // The name may come as Base64 of UTF-16 little-endian text behind a prefix, and this call turns
  // it into the agent's own text. If decoding fails the caller's name stays as it was.
  if (!VISBase64::decodeIfBase64Prefix(body, VISBase64::kUTF16LittleEndianEncoding, &decoded,
                                       error)) {
    return false;
  }
  VISPointerHelpers::set(name, decoded);
  return true;
}

// Maps the access type to the command that fetches the document: view gives AM_GDOC and edit gives
// AM_EDOC. Anything else is an error, so a new access type needs a case here before
// downloadDocument can serve it.
bool VISAutomationManagerCommunication::servletCommandForDocumentAccessType(long accessType,
                                                                            std::string* command,
                                                                            VISError* error) {
  if (accessType == VISDocumentViewAccess) {
    VISPointerHelpers::set(command, std::string("AM_GDOC"));
    return true;
  }
  if (accessType == VISDocumentEditAccess) {
    VISPointerHelpers::set(command, std::string("AM_EDOC"));
    return true;
  }
  return VISErrors::fail(
      error, VISErrorInvalidValue,
      "servletCommandForDocumentAccessType: Unknown access type: " + std::to_string(accessType));
}

std::string VISAutomationManagerCommunication::sanitizeFileName(const std::string& name) {
  std::string cleaned;
  // Works byte by byte, which leaves UTF-8 intact: the bytes of characters beyond ASCII are 0x80
  // or higher and cannot equal one of these three. "../a:b" becomes ".. a b", a plain name without
  // a folder part.
  for (char c : name) cleaned += (c == ':' || c == '/' || c == '\0') ? ' ' : c;
  // A name that names the folder itself or its parent would not be a file inside the folder.
  if (cleaned.empty() || cleaned == "." || cleaned == "..") return "Untitled";
  return cleaned;
}

bool VISAutomationManagerCommunication::downloadWithCommand(
    const std::string& command, const VISDocumentRequest& request, const std::string& name,
    const VISPath& directory, const std::shared_ptr<VISFileIOWrappers>& fileIO,
    VISDownloadedFile* file, VISError* error) {
  if (!fileIO)
    return VISErrors::fail(error, VISErrorMissingValue, "downloadDocument: the fileIO is nil");
  std::map<std::string, std::string> parameters = request.query();
  parameters["CMD"] = command;
  std::shared_ptr<VISHTTPOrviaResponse> response;
  if (!dispatchRequest(createRequestURL(parameters), "GET", std::nullopt, &response, error)) {
    return false;
  }
  // The name comes from outside, so it is cleaned before it is joined to the folder; a "/" in it
  // would otherwise lead to another place.
  VISPath path = directory / sanitizeFileName(name);
  if (!fileIO->write(response->bodyData().value_or(VISData()), path, error)) return false;
  // The record keeps the name as it was given beside the path, whose last part may differ from it
  // after cleaning. It is filled once the file is written.
  VISPointerHelpers::set(file, VISDownloadedFile{path, name});
  return true;
}

bool VISAutomationManagerCommunication::downloadDocument(
    const std::optional<VISDocumentRequest>& request, const std::string& name,
    const VISPath& directory, const std::shared_ptr<VISFileIOWrappers>& fileIO,
    VISDownloadedFile* file, VISError* error) {
  if (!request)
    return VISErrors::fail(error, VISErrorMissingValue, "downloadDocument: the payload is nil");
  std::string command;
  // Checked before anything is sent, so an unknown access type costs no request.
  if (!servletCommandForDocumentAccessType(request->accessType(), &command, error)) {
    return false;
  }
  return downloadWithCommand(command, *request, name, directory, fileIO, file, error);
}

bool VISAutomationManagerCommunication::downloadDocument(
    const std::optional<VISDocumentRequest>& request, const VISPath& directory,
    const std::shared_ptr<VISFileIOWrappers>& fileIO, VISDownloadedFile* file, VISError* error) {
  std::string name;
  // Two requests: the first asks for the name, the second fetches the document. A missing request
  // is already refused by the first, with that method's message.
  if (!getDocumentFileName(&name, request, error)) return false;
  return downloadDocument(request, name, directory, fileIO, file, error);
}

bool VISAutomationManagerCommunication::downloadGenericDocument(
    const std::optional<VISDocumentRequest>& request, const std::string& name,
    const VISPath& directory, const std::shared_ptr<VISFileIOWrappers>& fileIO,
    VISDownloadedFile* file, VISError* error) {
  if (!request)
    return VISErrors::fail(error, VISErrorMissingValue, "downloadDocument: the payload is nil");
  // The command is fixed, so the access type of the request plays no part here.
  return downloadWithCommand("AM_GDOC", *request, name, directory, fileIO, file, error);
}

bool VISAutomationManagerCommunication::unlockDocument(
    const std::optional<VISDocumentRequest>& request, VISError* error) {
  if (!request)
    return VISErrors::fail(error, VISErrorMissingValue, "unlockDocument: the payload is nil");
  std::map<std::string, std::string> parameters = request->query();
  parameters["CMD"] = "AM_RDOC";
  return getText(parameters, nullptr, error);
}

bool VISAutomationManagerCommunication::updateDocument(
    const std::optional<VISDocumentRequest>& request, const VISData& data, VISError* error) {
  if (!request)
    return VISErrors::fail(error, VISErrorMissingValue, "updateDocument: the payload is nil");
  // A document that was not opened for editing is refused here, before its contents are sent.
  if (request->accessType() != VISDocumentEditAccess) {
    return VISErrors::fail(
        error, VISErrorPlatformFailure,
        "updateDocument: the documentIdentifier did not have access type: VISDocumentEditAccess");
  }
  std::map<std::string, std::string> parameters = request->query();
  parameters["CMD"] = "AM_PDOC";
  parameters["RELEASE"] = "true";
  // Filled and then dropped: dispatchRequest fails without a place for the response, and the
  // status alone decides here.
  std::shared_ptr<VISHTTPOrviaResponse> response;
  return dispatchRequest(createRequestURL(parameters), "POST", data, &response, error);
}

// For requests that go through session_, which are built here with their headers; dispatchRequest
// hands the cookie over separately. Without a session id no header is sent.
std::vector<std::pair<std::string, std::string>> VISAutomationManagerCommunication::cookieHeaders()
    const {
  if (identifier_->sessionId().empty()) return {};
  return {{"Cookie", "JSESSIONID=" + identifier_->sessionId()}};
}

bool VISAutomationManagerCommunication::upload(const std::string& URL,
                                               const std::string& contentType, const VISData& body,
                                               std::optional<VISData>* answer, VISError* error) {
  VISHTTPURLRequest request;
  request.URL = URL;
  request.method = "POST";
  request.headers.emplace_back("Content-Type", contentType);
  for (const auto& header : cookieHeaders()) request.headers.push_back(header);
  long status = 0;
  VISError uploadError;
  // The callback writes to local variables by reference, and they are read right after the call.
  // It must therefore run before doSessionUploadTask returns, not later on another thread.
  bool sent =
      session_->doSessionUploadTask(request, body, &uploadError,
                                    [&](const std::optional<VISData>& received,
                                        const std::shared_ptr<VISHTTPURLResponse>& response) {
                                      if (answer) *answer = received;
                                      status = response ? response->statusCode() : 0;
                                    });
  if (sent) return true;
  // The same choice as in dispatchRequest: a status other than 200 explains the failure better
  // than the session's own error, which serves when no such status came.
  if (status != 0 && status != 200) {
    VISPointerHelpers::set(error, *VISHTTPOrviaStatusHelper::createErrorFor(status));
  } else {
    VISPointerHelpers::set(error, uploadError);
  }
  return false;
}

std::string VISAutomationManagerCommunication::libraryDocumentURL(
    const std::string& name, const std::string& category, const std::string& ownerType,
    const std::string& ownerId) const {
  std::string baseName = "Untitled";
  std::string extension = "dat";
  // The last dot divides the name: "report.v2.pdf" is sent as DOCNAME "report.v2" and DOCEXT
  // "pdf".
  if (size_t dot = name.rfind('.'); dot != std::string::npos) {
    baseName = name.substr(0, dot);
    extension = name.substr(dot + 1);
  }
  std::map<std::string, std::string> parameters = {{"CMD", "AM_PDOC"},
                                                   {"CATEGORYID", category},
                                                   {"DOCNAME", baseName},
                                                   {"DOCEXT", extension},
                                                   {"SOURCE", "DOCLIB"}};
  // The owner type is itself the name of the parameter and the owner id its value. Being assigned
  // last, it would replace one of the fixed parameters if it had the same name.
  if (!ownerType.empty()) parameters[ownerType] = ownerId;
  return createRequestURL(parameters);
}

// The answer to a library upload should be the number of the new document. A missing or unreadable
// one means that nothing was created, even though the request itself succeeded, and the caller's
// id is left unchanged.
bool VISAutomationManagerCommunication::decodeNewDocumentId(const std::optional<VISData>& answer,
                                                            long* documentId, VISError* error) {
  long identifier = 0;
  VISError decodeError;
  if (!VISAutomationManagerHelpers::decode(answer.value_or(""), &identifier, &decodeError)) {
    return VISErrors::fail(error, VISErrorBadRequest,
                           "The new document was not created: " + decodeError.description);
  }
  VISPointerHelpers::set(documentId, identifier);
  return true;
}

bool VISAutomationManagerCommunication::createDocument(long* documentId, const std::string& name,
                                                       const std::string& category,
                                                       const std::string& ownerType,
                                                       const std::string& ownerId,
                                                       const std::optional<VISData>& data,
                                                       VISError* error) {
  if (!data) return VISErrors::fail(error, VISErrorMissingValue, "createDocument: data is nil");
  // Separate from the upload's success: the request has to succeed first, and then the answer has
  // to decode to an id.
  std::optional<VISData> answer;
  if (!upload(libraryDocumentURL(name, category, ownerType, ownerId), "multipart/form-data", *data,
              &answer, error)) {
    return false;
  }
  return decodeNewDocumentId(answer, documentId, error);
}

bool VISAutomationManagerCommunication::createDocumentFromResource(
    long* documentId, const VISLoadedResource& resource, const std::string& category,
    const std::string& ownerType, const std::string& ownerId, VISError* error) {
  VISHTTPURLRequest request;
  request.URL = libraryDocumentURL(resource.displayName(), category, ownerType, ownerId);
  request.method = "POST";
  request.headers.emplace_back("Content-Type", "multipart/form-data");
  for (const auto& header : cookieHeaders()) request.headers.push_back(header);
  // A resource is backed either by an open file or by bytes in memory. The file is handed over as
  // such, so a large document need not be loaded whole.
  if (resource.file()) {
    request.bodyFile = resource.file();
  } else {
    request.body = resource.data();
  }
  std::optional<VISData> answer;
  // Here the session's error goes to the caller directly, without being replaced by one made from
  // the status as upload does.
  bool sent = session_->doSessionTask(
      request, error,
      [&](const std::optional<VISData>& received, const std::shared_ptr<VISHTTPURLResponse>&) {
        answer = received;
      });
  // The answer is decoded only after a successful request; otherwise the decoding error would
  // cover the reason the session gave.
  return sent && decodeNewDocumentId(answer, documentId, error);
}

bool VISAutomationManagerCommunication::documentLibraryUploadComplete(const std::string& json,
                                                                      VISError* error) {
  // The JSON goes out as it is, and the null says that the body of the answer is not wanted.
  return upload(createRequestURL({{"CMD", "AM_DOCLIB_UPLOAD_COMPLETE"}}), "application/json", json,
                nullptr, error);
}

std::string VISAutomationManagerCommunication::resourceURL(const std::string& resource) const {
  auto servlet = VISURLComponents::parse(identifier_->URL());
  if (!servlet) return identifier_->URL() + "/" + resource;
  std::string path = servlet->path();
  size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  // The servlet's own name is removed, in whatever case it is written, so that its folder remains.
  // A path that ends in another name is kept whole as the folder.
  if (strcasecmp(last.c_str(), "automationmanager") == 0) {
    path = path.substr(0, slash);
  }
  std::string relative = resource;
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  // The resource has lost its leading slashes by now, so exactly one slash has to stand between
  // the two parts.
  if (path.empty() || path.back() != '/') path += "/";
  std::string base = servlet->scheme() + "://" + servlet->hostForURL();
  if (servlet->port()) base += ":" + std::to_string(*servlet->port());
  return base + path + relative;
}

bool VISAutomationManagerCommunication::getResource(
    const std::string& resource, const VISPath& directory,
    const std::shared_ptr<VISFileIOWrappers>& fileIO, VISPath* target, VISError* error) {
  if (!fileIO)
    return VISErrors::fail(error, VISErrorMissingValue, "getResource: the fileIO is nil");
  std::string URL = resourceURL(resource);
  std::shared_ptr<VISHTTPOrviaResponse> response;
  // The URL has no query and so none of the connection's parameters; the session cookie still goes
  // along.
  if (!dispatchRequest(URL, "GET", std::nullopt, &response, error)) return false;
  // A response object made just to take the last path component from the URL; its status and empty
  // headers have no bearing on the name.
  std::string name = VISHTTPURLResponse(200, {}, URL).lastPathComponent();
  VISPath file = directory / sanitizeFileName(name);
  if (!fileIO->write(response->bodyData().value_or(VISData()), file, error)) return false;
  VISPointerHelpers::set(target, file);
  return true;
}

bool VISAutomationManagerCommunication::hasContentDispositionHeader(
    const VISHTTPURLResponse& response) {
  return response.valueForHeader("Content-Disposition").has_value();
}

std::string VISAutomationManagerCommunication::filenameFromURLResponse(
    const VISHTTPURLResponse& response) {
  if (hasContentDispositionHeader(response)) {
    if (auto suggested = response.suggestedFilename()) {
      // Prefix and suffix take 10 and 2 characters. The size test excludes "=?UTF-8?B?=", whose 11
      // characters match both because they share a "?"; the length computed below would then wrap
      // around.
      if (suggested->rfind(kEncodedWordPrefix, 0) == 0 &&
          endsWith(*suggested, kEncodedWordSuffix) && suggested->size() >= 12) {
        size_t start = std::string(kEncodedWordPrefix).size();
        // For "=?UTF-8?B?YS50eHQ=?=", 20 characters long, this takes the 8 from position 10,
        // "YS50eHQ=", which decode to "a.txt".
        return base64DecodeSkippingUnknown(suggested->substr(start, suggested->size() - start - 2));
      }
      return *suggested;
    }
  }
  std::string last = response.lastPathComponent();
  if (last.find('.') != std::string::npos) return last;
  return "Untitled.dat";
}

// Loads the whole body into memory and takes no limits; retrieveFromInternetToFolder is the
// variant with limits that goes through a file.
bool VISAutomationManagerCommunication::retrieveFromInternet(
    std::shared_ptr<VISLoadedResource>* resource, const std::string& URL, VISError* error) {
  std::optional<VISData> body;
  std::shared_ptr<VISHTTPURLResponse> response;
  VISError downloadError;
  // As with upload, the callback fills local variables, so it has to run before the task returns.
  bool loaded =
      session_->doSessionDownloadTask(URL, &downloadError,
                                      [&](const std::optional<VISData>& received,
                                          const std::shared_ptr<VISHTTPURLResponse>& answer) {
                                        body = received;
                                        response = answer;
                                      });
  if (!loaded) {
    // A failed download may have no response at all; it then counts as status 0 and the session's
    // error is passed on.
    long status = response ? response->statusCode() : 0;
    if (status != 0 && status != 200) {
      VISPointerHelpers::set(error, *VISHTTPOrviaStatusHelper::createErrorFor(status));
    } else {
      VISPointerHelpers::set(error, downloadError);
    }
    return false;
  }
  VISPointerHelpers::set(resource, std::make_shared<VISLoadedResource>(
                                       filenameFromURLResponse(*response), body.value_or("")));
  return true;
}

bool VISAutomationManagerCommunication::retrieveFromInternetToFolder(
    std::shared_ptr<VISLoadedResource>* resource, const std::string& URL, const VISPath& folder,
    const VISDownloadLimits& limits, VISError* error) {
  // Shared by all objects of the process and atomic, so downloads on different threads get
  // different numbers.
  static std::atomic<unsigned long> counter{0};
  VISHTTPURLRequest request;
  request.URL = URL;
  request.method = "GET";
  request.limits = limits;
  // The process id keeps apart several agents that use the same folder, and the counter the
  // downloads of one process. The name the server suggests plays no part in the path on disk.
  request.responseFile = folder / (".download-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(++counter) + ".part");
  std::shared_ptr<VISHTTPURLResponse> response;
  bool loaded = session_->doSessionTask(
      request, error,
      [&](const std::optional<VISData>&, const std::shared_ptr<VISHTTPURLResponse>& answer) {
        response = answer;
      });
  std::shared_ptr<VISUploadFile> file;
  std::error_code code;
  // Opened before its name goes: the bytes stay reachable through the open file alone, and
  // nothing is left in the folder whatever happens next. An empty answer is an empty document.
  bool empty = loaded && std::filesystem::file_size(*request.responseFile, code) == 0 && !code;
  // The size limit is handed over again here, so the file is held to it when opened and not just
  // while it is received.
  if (loaded && !empty &&
      !VISUploadFile::open(*request.responseFile, limits.maxBytes, &file, error)) {
    loaded = false;
  }
  // Runs after a failure too, so a partial download does not stay behind. The outcome is ignored,
  // since a failed download may have left no file.
  std::filesystem::remove(*request.responseFile, code);
  if (!loaded) return false;
  std::string name = filenameFromURLResponse(*response);
  // Without an open file the download was empty, and the resource then holds empty data. Both
  // kinds can be given to createDocumentFromResource.
  VISPointerHelpers::set(resource, file ? std::make_shared<VISLoadedResource>(name, file)
                                        : std::make_shared<VISLoadedResource>(name, VISData()));
  return true;
}

std::string VISAutomationManagerCommunication::uniqueName() const {
  return identifier_->URL() + "-" + std::to_string(identifier_->domainId()) + "-" +
         std::to_string(identifier_->userId());
}
