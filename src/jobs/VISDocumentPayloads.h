#pragma once

#include <map>
#include <memory>
#include <string>

#include "foundation/VISLogging.h"
#include "server/VISDocumentRequest.h"

class VISDocumentOpeners;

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

  // The document as the server client asks for it.
  VISDocumentRequest documentRequest() const {
    return VISDocumentRequest(createAutomationManagerQueryDictionary(), documentAccessType());
  }
};
