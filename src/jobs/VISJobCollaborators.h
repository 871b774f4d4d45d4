#pragma once

#include <chrono>
#include <functional>
#include <memory>

class VISHTTPOrviaServers;
class VISOrviaCommunications;
class VISWebServiceIdentifier;

// Makes the Automation Manager client of one identity (a new one for every job step that talks
// to the server). The job manager's default makes VISAutomationManagerCommunication; tests pass
// a fake.
using VISOrviaCommunicationsFactory = std::function<std::shared_ptr<VISOrviaCommunications>(
    std::shared_ptr<VISWebServiceIdentifier>, std::shared_ptr<VISHTTPOrviaServers>)>;

class VISApplicationWrappers;
class VISBackgroundJobs;
class VISConfigurationManagers;
class VISDocumentManagers;
class VISFileIOWrappers;
class VISJobManagers;
class VISLogging;
class VISNotificationManagers;
class VISOrviaLocalizations;
class VISSignaturePayload;
class VISSystemWrappers;
class VISUserPrivacyChecks;

// What the job manager hands every job it makes.
struct VISJobContext {
  std::shared_ptr<VISHTTPOrviaServers> orviaServer;
  std::shared_ptr<VISJobManagers> jobManager;
  std::shared_ptr<VISDocumentManagers> documentManager;
  std::shared_ptr<VISConfigurationManagers> configurationManager;
  std::shared_ptr<VISFileIOWrappers> fileIO;
  std::shared_ptr<VISSystemWrappers> system;
  std::shared_ptr<VISApplicationWrappers> application;
  std::shared_ptr<VISLogging> logger;  // the parent: a job makes its own child logger
  std::shared_ptr<VISNotificationManagers> notifier;
  std::shared_ptr<VISOrviaLocalizations> localization;  // the phrases of the session's language
  VISOrviaCommunicationsFactory communications;
  // Asked whether document windows may be watched before a document job is made.
  std::shared_ptr<VISUserPrivacyChecks> userPrivacy;
  // Pause before a document job's second upload attempt (doubled before the third).
  std::chrono::milliseconds uploadRetryDelay{2000};
};

// Makes the job for a payload of its kind, or none for any other payload: the maker of a row of
// the table of request kinds (VISRequestKinds).
using VISJobMaker = std::function<std::shared_ptr<VISBackgroundJobs>(
    const std::shared_ptr<VISSignaturePayload>&, const std::shared_ptr<VISWebServiceIdentifier>&,
    const VISJobContext&)>;
