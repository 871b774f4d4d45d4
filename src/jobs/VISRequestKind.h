#pragma once

#include <functional>
#include <memory>
#include <string>

#include "jobs/VISJobContext.h"

class VISBackgroundJobs;
class VISSignaturePayload;
class VISWebServiceIdentifier;
struct VISClassInfo;

// Makes the job for a payload of its kind, or none for any other payload: the maker of a row of
// the table of request kinds (VISRequestKinds).
using VISJobMaker = std::function<std::shared_ptr<VISBackgroundJobs>(
    const std::shared_ptr<VISSignaturePayload>&, const std::shared_ptr<VISWebServiceIdentifier>&,
    const VISJobContext&)>;

// One kind of request a web page may post to the local service, as its subsystem registers it
// in the table of request kinds (VISRequestKinds).
struct VISRequestKind {
  // The request's `type` ("SENDEMAIL"); requests match it ignoring case.
  std::string type;
  // The request's `source` ("DOCLIB") for a type whose payload class depends on it (document
  // opens, read first as a VISDocumentOpenBasePayload); empty for any other type. Matched
  // ignoring case.
  std::string source;
  // The class the request body is read into and validated as; never null.
  const VISClassInfo* payloadClass = nullptr;
  // Makes the job for a payload of `payloadClass`; none when it cannot.
  VISJobMaker makeJob;
};
