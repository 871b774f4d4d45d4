#pragma once

#include <memory>
#include <string>
#include <vector>

#include "jobs/VISRequestKind.h"

class VISSignaturePayload;

// The table of request kinds: each subsystem adds the rows of the requests its jobs serve
// (VISJobsRegistration, VISEmailRegistration); the request processor looks a request up by type
// and source, the job manager a payload by its class. Filled at start-up, read-only afterwards.
class VISRequestKinds {
 public:
  void add(VISRequestKind kind);

  // True when some row carries the type.
  bool hasType(const std::string& type) const;
  // True when the type's rows are told apart by `source`.
  bool isChosenBySource(const std::string& type) const;
  // The row of the type and source (the source is ignored for a type without sources); null
  // when there is none.
  const VISRequestKind* find(const std::string& type, const std::string& source = "") const;
  // The row whose payload class is the payload's class, or failing that the nearest of its
  // bases; null when there is none.
  const VISRequestKind* forPayload(const VISSignaturePayload& payload) const;

  // Makes a `Job` from a payload of class `Payload` with the job classes' usual constructor
  // (payload, identity, context).
  template <class Job, class Payload>
  static VISJobMaker jobMaker() {
    return [](const std::shared_ptr<VISSignaturePayload>& payload,
              const std::shared_ptr<VISWebServiceIdentifier>& identifier,
              const VISJobContext& context) -> std::shared_ptr<VISBackgroundJobs> {
      auto typed = std::dynamic_pointer_cast<Payload>(payload);
      if (!typed) return nullptr;
      return std::make_shared<Job>(typed, identifier, context);
    };
  }

 private:
  std::vector<VISRequestKind> kinds_;
};
