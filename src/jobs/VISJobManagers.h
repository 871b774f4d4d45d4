#pragma once

#include <cstddef>
#include <memory>

#include "foundation/VISError.h"

class VISBackgroundJobs;
class VISDocumentOpenBasePayload;
class VISOrviaCommunications;
class VISSignaturePayload;
class VISWebServiceIdentifier;

// Owns the background jobs: makes a job for a request payload, runs it on the concurrent
// "JobQueue" and brings back the document jobs a previous run left on disk.
class VISJobManagers {
 public:
  virtual ~VISJobManagers() = default;
  virtual std::size_t activeBackgroundJobCount() const = 0;
  // Makes (does not start) the job for the payload. 1000 for no payload or no `job`; 1011 with
  // an error notification for a payload of no job kind.
  [[nodiscard]] virtual bool createJob(std::shared_ptr<VISBackgroundJobs>* job,
                                       std::shared_ptr<VISSignaturePayload> payload,
                                       std::shared_ptr<VISWebServiceIdentifier> identifier,
                                       VISError* error = nullptr) = 0;
  // Removes the job from the running list; every job calls it once, last.
  virtual void notifyComplete(const std::shared_ptr<VISBackgroundJobs>& job) = 0;
  // Called once per login with that login's Automation Manager client, after the local web
  // service has started: resumes the persisted document jobs of an equal identity.
  virtual void reactivateBackgroundJobs(std::shared_ptr<VISOrviaCommunications> connection) = 0;
  // Adds the job to the list and starts `execute` on the job queue; returns at once.
  virtual void startBackgroundJob(std::shared_ptr<VISBackgroundJobs> job) = 0;
  // True when another running document job has an equal payload for an equal identity.
  virtual bool isDocumentAlreadyOpenForCurrentUser(
      const std::shared_ptr<VISDocumentOpenBasePayload>& payload,
      const std::shared_ptr<VISWebServiceIdentifier>& identifier) = 0;
};
