#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jobs/VISDocumentJob.h"
#include "jobs/VISJobCollaborators.h"
#include "jobs/VISJobManagers.h"
#include "jobs/VISJobQueue.h"

class VISDocumentManagers;
class VISConfigurationManagers;
class VISHTTPOrviaServers;
class VISFileIOWrappers;
class VISSystemWrappers;
class VISApplicationWrappers;
class VISLogging;
class VISNotificationManagers;
class VISLocalizationManagers;
class VISRequestKinds;
class VISUserPrivacyChecks;

// The one job manager of the process (made by the web service manager with the document manager
// it owns). Make it with std::make_shared: jobs hold it as their VISJobManagers.
class VISJobManager : public VISJobManagers, public std::enable_shared_from_this<VISJobManager> {
 public:
  // A state file is a few kilobytes; anything near this is not one.
  static constexpr std::size_t kStateFileLimit = 16 * 1024 * 1024;

  VISJobManager(std::shared_ptr<VISDocumentManagers> documentManager,
                std::shared_ptr<VISConfigurationManagers> configurationManager,
                std::shared_ptr<VISHTTPOrviaServers> orviaServer,
                std::shared_ptr<VISFileIOWrappers> fileIO,
                std::shared_ptr<VISSystemWrappers> system,
                std::shared_ptr<VISApplicationWrappers> application,
                std::shared_ptr<VISLogging> log, std::shared_ptr<VISNotificationManagers> notifier,
                std::shared_ptr<VISLocalizationManagers> localizer,
                std::shared_ptr<VISUserPrivacyChecks> userPrivacy);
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

  // The Automation Manager client every job makes for its server calls (by default
  // VISAutomationManagerCommunication on the job manager's server client).
  void setCommunicationsFactory(VISOrviaCommunicationsFactory factory);
  // The table of request kinds whose makers createJob calls; by default the document-open kinds
  // of this subsystem.
  void setRequestKinds(std::shared_ptr<const VISRequestKinds> kinds);
  // Waits until no job is listed; false when the time ran out first (used at orderly shutdown
  // and by tests).
  bool waitForNoActiveJobs(std::chrono::milliseconds timeout) const;
  // Pause between upload attempts of the document jobs made from now on.
  void setUploadRetryDelay(std::chrono::milliseconds delay) { uploadRetryDelay_ = delay; }

 private:
  [[nodiscard]] static bool namesItsFolder(const VISDocumentJob& job, const std::string& file,
                                           VISError* error = nullptr);
  bool reserveDocumentTitle(const VISDocumentJob& job);
  VISJobContext contextFor(std::shared_ptr<VISOrviaLocalizations> phrases,
                           VISOrviaCommunicationsFactory communications);

  std::shared_ptr<VISDocumentManagers> documentManager_;
  std::shared_ptr<VISConfigurationManagers> configurationManager_;
  std::shared_ptr<VISHTTPOrviaServers> orviaServer_;
  std::shared_ptr<VISFileIOWrappers> fileIO_;
  std::shared_ptr<VISSystemWrappers> system_;
  std::shared_ptr<VISApplicationWrappers> application_;
  std::shared_ptr<VISLogging> log_;
  std::shared_ptr<VISNotificationManagers> notifier_;
  std::shared_ptr<VISLocalizationManagers> localizer_;
  std::shared_ptr<VISUserPrivacyChecks> userPrivacy_;
  VISOrviaCommunicationsFactory communicationsFactory_;
  std::shared_ptr<const VISRequestKinds> requestKinds_;
  std::chrono::milliseconds uploadRetryDelay_{2000};

  mutable std::mutex locker_;
  mutable std::condition_variable jobsChanged_;
  std::vector<std::shared_ptr<VISBackgroundJobs>> backgroundJobs_;
  // Declared last: destroyed first, so its workers end while the rest is still there.
  VISJobQueue jobDispatchQueue_{"JobQueue"};
};
