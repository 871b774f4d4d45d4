#include "server/VISDocumentRequest.h"

VISDocumentRequest::VISDocumentRequest(std::map<std::string, std::string> query, long accessType)
    : query_(std::move(query)), accessType_(accessType) {}

VISDocumentRequest VISDocumentRequest::libraryDocument(const std::string& documentId,
                                                       long accessType) {
  return VISDocumentRequest({{"SOURCE", "DOCLIB"}, {"DOCUMENTID", documentId}}, accessType);
}

std::string VISDocumentRequest::source() const {
  auto found = query_.find("SOURCE");
  return found == query_.end() ? std::string() : found->second;
}
