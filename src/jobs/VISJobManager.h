#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jobs/VISDocumentJob.h"
#include "jobs/VISJobContext.h"
#include "jobs/VISJobManagers.h"
#include "jobs/VISJobQueue.h"

class VISRequestKinds;

// The one job manager of the process (made by the web service manager with the document manager
// it owns). Make it with std::make_shared: jobs hold it as their VISJobManagers.
class VISJobManager : public VISJobManagers, public std::enable_shared_from_this<VISJobManager> {
 public:
  // A state file is a few kilobytes; anything near this is not one.
  static constexpr std::size_t kStateFileLimit = 16 * 1024 * 1024;

  // The context's `jobManager` and `localization` are ignored (each job gets its own); an empty
  // `communications` becomes VISAutomationManagerCommunication::factory(). Without a table of
  // request kinds the manager makes the document jobs of this subsystem only.
  explicit VISJobManager(VISJobContext context,
                         std::shared_ptr<const VISRequestKinds> requestKinds = nullptr);
  ~VISJobManager() override;

  std::size_t activeBackgroundJobCount() const override;
  [[nodiscard]] bool createJob(std::shared_ptr<VISBackgroundJobs>* job,
                               std::shared_ptr<VISSignaturePayload> payload,
                               std::shared_ptr<VISWebServiceIdentifier> identifier,
                               VISError* error = nullptr) override;
  void notifyComplete(const std::shared_ptr<VISBackgroundJobs>& job) override;
  void reactivateBackgroundJobs(std::shared_ptr<VISOrviaCommunications> connection) override;
  void startBackgroundJob(std::shared_ptr<VISBackgroundJobs> job) override;
  bool isDocumentAlreadyOpenForCurrentUser(
      const std::shared_ptr<VISDocumentOpenBasePayload>& payload,
      const std::shared_ptr<VISWebServiceIdentifier>& identifier) override;

  bool isDocumentJobActive(const std::shared_ptr<VISBackgroundJobs>& job) const;
  [[nodiscard]] bool getPersistedJobFiles(std::vector<std::string>* files,
                                          VISError* error = nullptr);
  std::vector<std::shared_ptr<VISDocumentJob>> deserializeBackgroundJobs(
      const std::vector<std::string>& files,
      const std::shared_ptr<VISOrviaCommunications>& connection);

  // Waits until no job is listed; false when the time ran out first (used at orderly shutdown
  // and by tests).
  bool waitForNoActiveJobs(std::chrono::milliseconds timeout) const;

 private:
  [[nodiscard]] static bool namesItsFolder(const VISDocumentJob& job, const std::string& file,
                                           VISError* error = nullptr);
  bool reserveDocumentTitle(const VISDocumentJob& job);
  // The context of a job of the identity.
  VISJobContext contextFor(const std::shared_ptr<VISWebServiceIdentifier>& identifier);
  void log(const std::string& message, long indentation) const;

  VISJobContext context_;
  std::shared_ptr<const VISRequestKinds> requestKinds_;

  mutable std::mutex locker_;
  mutable std::condition_variable jobsChanged_;
  std::vector<std::shared_ptr<VISBackgroundJobs>> backgroundJobs_;
  // Declared last: destroyed first, so its workers end while the rest is still there.
  VISJobQueue jobDispatchQueue_{"JobQueue"};
};
