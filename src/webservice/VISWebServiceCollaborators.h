#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/VISError.h"
#include "server/VISOrviaCommunicationsFactory.h"

class VISApplicationWrappers;
class VISCryptographyManagers;
class VISDocumentManagers;
class VISHTTPLocalServers;
class VISJobManagers;
class VISLocalizationManagers;
class VISLogging;
class VISMainThread;
class VISNetworkViews;
class VISNotificationManagers;
class VISRequestKinds;
class VISSerialQueue;
class VISWebServiceIdentifier;
class VISWebServiceManagers;

// What the web service manager is given at start-up and shares with every web service. The
// application object gives its server client, notification manager, localisation manager and
// support-mode network view; tests give fakes.
struct VISWebServiceCollaborators {
  using CryptographyFactory = std::function<std::shared_ptr<VISCryptographyManagers>(
      std::shared_ptr<VISWebServiceIdentifier>)>;
  using JobManagerFactory =
      std::function<std::shared_ptr<VISJobManagers>(std::shared_ptr<VISWebServiceManagers>)>;

  // Makes the servers (createNewServer); may be null: no port opens.
  std::shared_ptr<VISHTTPLocalServers> localServer;
  // May be null: nothing is logged.
  std::shared_ptr<VISLogging> log;
  // The version in the answers' "Server" header and the pages; may be null: empty there.
  std::shared_ptr<VISApplicationWrappers> application;
  // The session check's timer; may be null: no session check.
  std::shared_ptr<VISMainThread> mainThread;
  // Folder of the pages (the bundle's Contents/Resources); empty: the application's bundle.
  std::string resourcesFolder;

  // AM_PRXY goes through a new Automation Manager client of the identity on the server client,
  // for every accepted request and every session check. An empty `communications` becomes
  // VISAutomationManagerCommunication::factory().
  std::shared_ptr<VISHTTPOrviaServers> orviaServer;
  VISOrviaCommunicationsFactory communications;
  // No ports, certificates missing, logout; may be null: nothing is shown.
  std::shared_ptr<VISNotificationManagers> notifier;
  // The notifications' phrases; may be null: nothing is shown.
  std::shared_ptr<VISLocalizationManagers> localizer;
  // The session check's server call runs here, off the main thread; may be null: it runs
  // inline, on the main thread.
  std::shared_ptr<VISSerialQueue> sessionCheckQueue;
  // The support-mode network view; may be null: no view is kept.
  std::shared_ptr<VISNetworkViews> networkView;
  // A new cryptography manager for a web service's identity; none: plain HTTP only.
  CryptographyFactory cryptography;
  // The job manager, made once with the web service manager itself; none: no jobs.
  JobManagerFactory jobManager;
  // The one document manager, handed out by the web service manager; may be null.
  std::shared_ptr<VISDocumentManagers> documentManager;
  // The requests that become jobs, by type and source; none: only the quick requests.
  std::shared_ptr<const VISRequestKinds> requestKinds;
};
