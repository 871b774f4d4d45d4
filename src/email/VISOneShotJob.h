#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"
#include "jobs/VISBackgroundJobs.h"
#include "jobs/VISJobContext.h"
#include "json/VISClassInfoBuilder.h"

class VISOrviaCommunications;
class VISSystemWrappers;

// The common part of the jobs that run once and are never persisted (send e-mail, CV import):
// the collaborators, the job folder named by the uniqueId with its "joblog.txt", and the end of
// the job. The JSON form carries "payload", "identifier" (without its session id) and
// "uniqueId".
class VISOneShotJob : public VISBackgroundJobs, public std::enable_shared_from_this<VISOneShotJob> {
 public:
  void reactivate() override {}
  // Makes the job folder, then runs the job's own work; a folder that cannot be made ends it.
  void execute() override;

  std::shared_ptr<VISHTTPOrviaServers> orviaServer() const override;
  void setOrviaServer(std::shared_ptr<VISHTTPOrviaServers> value) override;
  std::shared_ptr<VISApplicationWrappers> application() const override;
  void setApplication(std::shared_ptr<VISApplicationWrappers> value) override;
  std::shared_ptr<VISLogging> log() const override;
  void setLog(std::shared_ptr<VISLogging> value) override;
  std::shared_ptr<VISNotificationManagers> notifier() const override;
  void setNotifier(std::shared_ptr<VISNotificationManagers> value) override;
  std::shared_ptr<VISFileIOWrappers> fileIO() const override;
  void setFileIO(std::shared_ptr<VISFileIOWrappers> value) override;
  std::shared_ptr<VISOrviaLocalizations> localization() const override;
  void setLocalization(std::shared_ptr<VISOrviaLocalizations> value) override;
  std::shared_ptr<VISJobManagers> jobManager() const override;
  void setJobManager(std::shared_ptr<VISJobManagers> value) override;
  std::shared_ptr<VISConfigurationManagers> configurationManager() const override;
  void setConfigurationManager(std::shared_ptr<VISConfigurationManagers> value) override;

  std::string uniqueId() const override { return uniqueId_; }
  std::shared_ptr<VISWebServiceIdentifier> identifier() const override { return identifier_; }
  std::shared_ptr<VISSystemWrappers> system() const;

  bool shouldSerialize(const std::string& member) const override;
  std::optional<std::string> classType(const std::string& member) const override;

  VISPath jobFolder() const;
  // Creates the job folder and logs the job's start; logs the failure itself.
  [[nodiscard]] bool prepare(VISError* error = nullptr);
  // "Job completed - cleanup", the folder removed, the job manager told.
  void cleanupAndNotify();
  // Tells the job manager the job is complete (its last act).
  void notifyComplete();
  void cleanup();
  void cleanupJobFolder();

 protected:
  // `className` is the name the job's log gives as its type.
  VISOneShotJob(std::string className, std::shared_ptr<VISWebServiceIdentifier> identifier,
                const VISJobContext& context);

  // The JSON value of the payload or the identity: a copy whose session id is empty.
  static VISMemberValue sessionless(const std::shared_ptr<VISSerializable>& object);

  // The members of a one-shot job class; none is read back, the jobs are never persisted.
  template <class Job>
  static VISClassInfo describe(const char* className) {
    return VISClassInfoBuilder<Job>(className)
        .member("payload", VISMemberKind::Object,
                [](const Job& job) { return sessionless(job.payload()); }, {})
        .member("identifier", VISMemberKind::Object,
                [](const Job& job) {
                  return sessionless(std::dynamic_pointer_cast<VISSerializable>(job.identifier()));
                },
                {})
        .string("uniqueId", &Job::uniqueId, [](Job&, const std::optional<std::string>&) {})
        .build();
  }

  // The job's own work, after "Executing..."; it ends the job itself.
  virtual void run() = 0;
  void writeLog(const std::string& message, long indentation) const;
  void notify(const std::string& message, long type) const;
  std::shared_ptr<VISOrviaCommunications> makeCommunications() const;

 private:
  mutable std::mutex lock_;
  std::string className_;
  std::string uniqueId_;
  std::shared_ptr<VISWebServiceIdentifier> identifier_;
  VISJobContext context_;
};
