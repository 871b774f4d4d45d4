#pragma once

#include <memory>
#include <string>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

class VISDocumentPayloads;
class VISFileIOWrappers;
class VISOrviaDocument;
class VISWebServiceIdentifier;

// The Automation Manager client of one connection identity: the document commands the jobs use.
// Every call blocks until the server has answered; a non-200 answer fails with the HTTP status as
// the error code (403: locked by another user on download, session ended on upload).
class VISOrviaCommunications {
 public:
  virtual ~VISOrviaCommunications() = default;
  virtual std::shared_ptr<VISWebServiceIdentifier> identifier() const = 0;
  // AM_DNAM: the document's file name.
  virtual bool getDocumentFileName(std::string* name,
                                   const std::shared_ptr<VISDocumentPayloads>& payload,
                                   VISError* error = nullptr) = 0;
  // AM_DNAM, then AM_GDOC (view) or AM_EDOC (edit, takes the lock): writes the file into the
  // folder under the server's (cleaned) name and hands out its record.
  virtual bool downloadDocument(const std::shared_ptr<VISDocumentPayloads>& payload,
                                const VISPath& directory,
                                const std::shared_ptr<VISFileIOWrappers>& fileIO,
                                std::shared_ptr<VISOrviaDocument>* fileInfo,
                                VISError* error = nullptr) = 0;
  // AM_RDOC: releases the edit lock.
  virtual bool unlockDocument(const std::shared_ptr<VISDocumentPayloads>& payload,
                              VISError* error = nullptr) = 0;
  // AM_PDOC with RELEASE=true: stores the new content and releases the lock.
  virtual bool updateDocument(const std::shared_ptr<VISDocumentPayloads>& payload,
                              const VISData& data, VISError* error = nullptr) = 0;
};
