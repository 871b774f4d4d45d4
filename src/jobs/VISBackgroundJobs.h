#pragma once

#include <memory>
#include <string>

#include "json/VISSerializable.h"

class VISHTTPOrviaServers;
class VISApplicationWrappers;
class VISLogging;
class VISNotificationManagers;
class VISFileIOWrappers;
class VISOrviaLocalizations;
class VISJobManagers;
class VISConfigurationManagers;
class VISSignaturePayload;
class VISWebServiceIdentifier;

// Every background job. The job manager runs `execute` (a new job) or `reactivate` (a job read
// back from disk) on its job queue; the job calls the manager's notifyComplete as its last act.
class VISBackgroundJobs : public VISSerializable {
 public:
  virtual void execute() = 0;
  virtual void reactivate() = 0;

  virtual std::shared_ptr<VISHTTPOrviaServers> orviaServer() const = 0;
  virtual void setOrviaServer(std::shared_ptr<VISHTTPOrviaServers> value) = 0;
  virtual std::shared_ptr<VISApplicationWrappers> application() const = 0;
  virtual void setApplication(std::shared_ptr<VISApplicationWrappers> value) = 0;
  virtual std::shared_ptr<VISLogging> log() const = 0;
  virtual void setLog(std::shared_ptr<VISLogging> value) = 0;
  virtual std::shared_ptr<VISNotificationManagers> notifier() const = 0;
  virtual void setNotifier(std::shared_ptr<VISNotificationManagers> value) = 0;
  virtual std::shared_ptr<VISFileIOWrappers> fileIO() const = 0;
  virtual void setFileIO(std::shared_ptr<VISFileIOWrappers> value) = 0;
  virtual std::shared_ptr<VISOrviaLocalizations> localization() const = 0;
  virtual void setLocalization(std::shared_ptr<VISOrviaLocalizations> value) = 0;
  virtual std::shared_ptr<VISJobManagers> jobManager() const = 0;
  virtual void setJobManager(std::shared_ptr<VISJobManagers> value) = 0;
  virtual std::shared_ptr<VISConfigurationManagers> configurationManager() const = 0;
  virtual void setConfigurationManager(std::shared_ptr<VISConfigurationManagers> value) = 0;

  virtual std::string uniqueId() const = 0;
  virtual std::shared_ptr<VISSignaturePayload> payload() const = 0;
  // The session identity of the connection that asked for the job.
  virtual std::shared_ptr<VISWebServiceIdentifier> identifier() const = 0;
};
