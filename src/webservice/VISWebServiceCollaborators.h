#pragma once

#include <functional>
#include <memory>

class VISApplicationWrappers;
class VISConfigurationManagers;
class VISCryptographyManagers;
class VISDocumentManagers;
class VISFileIOWrappers;
class VISHTTPLocalServers;
class VISHTTPOrviaServers;
class VISJobManagers;
class VISLocalizationManagers;
class VISLogging;
class VISMainThread;
class VISNotificationManagers;
class VISOrviaCommunications;
class VISOrviaNetworkControllers;
class VISSystemWrappers;
class VISWebServiceIdentifier;
class VISWebServiceManagers;

// What the web service manager is given at start-up and shares with every web service.
struct VISWebServiceCollaborators {
  using CommunicationsFactory = std::function<std::shared_ptr<VISOrviaCommunications>(
      std::shared_ptr<VISWebServiceIdentifier>)>;
  using CryptographyFactory = std::function<std::shared_ptr<VISCryptographyManagers>(
      std::shared_ptr<VISWebServiceIdentifier>)>;
  using JobManagerFactory =
      std::function<std::shared_ptr<VISJobManagers>(std::shared_ptr<VISWebServiceManagers>)>;

  std::shared_ptr<VISHTTPOrviaServers> orviaServer;
  // Used only to make new servers (createNewServer).
  std::shared_ptr<VISHTTPLocalServers> localServer;
  std::shared_ptr<VISConfigurationManagers> configurationManager;
  std::shared_ptr<VISLogging> log;
  std::shared_ptr<VISFileIOWrappers> fileIO;
  std::shared_ptr<VISSystemWrappers> system;
  std::shared_ptr<VISApplicationWrappers> application;
  std::shared_ptr<VISOrviaNetworkControllers> networkController;  // may be null (no window)
  std::shared_ptr<VISNotificationManagers> notifier;
  std::shared_ptr<VISLocalizationManagers> localizer;
  std::shared_ptr<VISMainThread> mainThread;
  // A new Automation Manager client for an identity (session checks).
  CommunicationsFactory communications;
  // A new cryptography manager for a web service's identity.
  CryptographyFactory cryptography;
  // The job manager, made once with the web service manager itself.
  JobManagerFactory jobManager;
  std::shared_ptr<VISDocumentManagers> documentManager;
};
