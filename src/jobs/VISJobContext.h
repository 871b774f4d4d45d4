#pragma once

#include <chrono>
#include <memory>

#include "server/VISOrviaCommunicationsFactory.h"

class VISApplicationWrappers;
class VISConfigurationManagers;
class VISDocumentManagers;
class VISFileIOWrappers;
class VISJobManagers;
class VISLocalizationManagers;
class VISLogging;
class VISNotificationManagers;
class VISOrviaLocalizations;
class VISSystemWrappers;
class VISUserPrivacyChecks;

// The context of background work. The job manager is made with one; every job it makes gets a
// copy with `jobManager` and `localization` filled in for that job. Whether a member may be null
// in a job:
//   orviaServer           may be null: only `communications` uses it (a fake needs none)
//   jobManager            never: the manager the job reports its end to
//   documentManager       may be null: a document job then cannot open a document for editing
//   configurationManager  may be null: a document job then refuses its document, whose file
//                         type cannot be checked
//   fileIO, system        never
//   communications        never empty: the job manager's default is
//                         VISAutomationManagerCommunication::factory()
//   application           never: the Jobs, Downloads and application support folders
//   logger                may be null: nothing is logged
//   notifier              may be null: nothing is shown
//   localizer             may be null: every job gets the English phrases
//   localization          never: the job manager takes it from `localizer` or the English phrases
//   userPrivacy           may be null: document windows may be watched
// Every member has an initializer, so that a designated initializer may leave any out.
struct VISJobContext {
  std::shared_ptr<VISHTTPOrviaServers> orviaServer{};
  std::shared_ptr<VISJobManagers> jobManager{};
  std::shared_ptr<VISDocumentManagers> documentManager{};
  std::shared_ptr<VISConfigurationManagers> configurationManager{};
  std::shared_ptr<VISFileIOWrappers> fileIO{};
  std::shared_ptr<VISSystemWrappers> system{};
  VISOrviaCommunicationsFactory communications{};
  std::shared_ptr<VISApplicationWrappers> application{};
  std::shared_ptr<VISLogging> logger{};  // the parent: a job makes its own child logger
  std::shared_ptr<VISNotificationManagers> notifier{};
  std::shared_ptr<VISLocalizationManagers> localizer{};
  std::shared_ptr<VISOrviaLocalizations> localization{};  // the phrases of the session's language
  // Asked whether document windows may be watched before a document job is made.
  std::shared_ptr<VISUserPrivacyChecks> userPrivacy{};
  // Pause before a document job's second upload attempt (doubled before the third).
  std::chrono::milliseconds uploadRetryDelay{2000};
};
