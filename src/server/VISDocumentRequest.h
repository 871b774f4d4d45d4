#pragma once

#include <map>
#include <string>

// Access types of a document request (texts: VISDocumentAccessTypes).
enum : long { VISDocumentUnknownAccess = 0, VISDocumentViewAccess = 1, VISDocumentEditAccess = 2 };

// One document as the Automation Manager commands name it: the query parameters that identify
// it on the server ("SOURCE", "DOCUMENTID", ...) and whether it is opened to view or to edit.
class VISDocumentRequest {
 public:
  VISDocumentRequest(std::map<std::string, std::string> query, long accessType);
  // A document of the library: SOURCE=DOCLIB and its DOCUMENTID.
  static VISDocumentRequest libraryDocument(const std::string& documentId, long accessType);

  const std::map<std::string, std::string>& query() const { return query_; }
  long accessType() const { return accessType_; }
  // The "SOURCE" parameter; empty without one.
  std::string source() const;

 private:
  std::map<std::string, std::string> query_;
  long accessType_;
};
