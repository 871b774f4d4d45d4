#pragma once

#include <cstddef>
#include <memory>

#include "jobs/VISJobManagers.h"

namespace vistest {

// A job manager that makes, runs and holds no job: fakes derive from it and override only the
// calls their test is about.
class VISNullJobManager : public VISJobManagers {
 public:
  std::size_t activeBackgroundJobCount() const override { return 0; }
  bool createJob(std::shared_ptr<VISBackgroundJobs>*, std::shared_ptr<VISSignaturePayload>,
                 std::shared_ptr<VISWebServiceIdentifier>, VISError*) override {
    return false;
  }
  void notifyComplete(const std::shared_ptr<VISBackgroundJobs>&) override {}
  void reactivateBackgroundJobs(std::shared_ptr<VISOrviaCommunications>) override {}
  void startBackgroundJob(std::shared_ptr<VISBackgroundJobs>) override {}
  bool isDocumentAlreadyOpenForCurrentUser(
      const std::shared_ptr<VISDocumentOpenBasePayload>&,
      const std::shared_ptr<VISWebServiceIdentifier>&) override {
    return false;
  }
};

}  // namespace vistest
