#pragma once

#include <map>
#include <memory>
#include <string>

#include "foundation/VISLogging.h"

class VISDocumentOpeners;

// Access types of a document request (texts: VISDocumentAccessTypes).
enum : long { VISDocumentUnknownAccess = 0, VISDocumentViewAccess = 1, VISDocumentEditAccess = 2 };

// What the Automation Manager client and the document job need of a document-open payload.
class VISDocumentPayloads {
 public:
  virtual ~VISDocumentPayloads() = default;
  // Query parameters that identify the document on the server ("SOURCE", "DOCUMENTID", ...).
  virtual std::map<std::string, std::string> createAutomationManagerQueryDictionary() const = 0;
  virtual std::shared_ptr<VISDocumentOpeners> documentOpener() const = 0;
  virtual void setDocumentOpener(std::shared_ptr<VISDocumentOpeners> opener) = 0;
  virtual long documentAccessType() const = 0;
  virtual void setDocumentAccessType(long value) = 0;
};
