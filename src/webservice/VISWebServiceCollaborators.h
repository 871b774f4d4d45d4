#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/VISError.h"

class VISApplicationWrappers;
class VISCryptographyManagers;
class VISDocumentManagers;
class VISFileIOWrappers;
class VISHTTPLocalServers;
class VISJobManagers;
class VISLogging;
class VISMainThread;
class VISRequestKinds;
class VISSystemWrappers;
class VISWebServiceIdentifier;
class VISWebServiceManagers;

// What the web service manager is given at start-up and shares with every web service. The
// application object fills the function members from its server client, notification manager,
// localisation manager and support-mode network view; tests fill them with fakes.
struct VISWebServiceCollaborators {
  // AM_PRXY for the identity through a new Automation Manager client: false with the error when
  // the query failed; otherwise true, with `valid` false when the server rejected the session.
  using SessionStateQuery = std::function<bool(std::shared_ptr<VISWebServiceIdentifier> identity,
                                               bool* valid, VISError* error)>;
  // show:title:type: of the notification manager (types 0 information, 1 warning, 2 error).
  using Notify = std::function<void(const std::string& text, const std::string& title, long type)>;
  // A phrase of the identity's phrase set by its operation name ("connectionFailedNoPorts",
  // "appNameAndVersionLocalized", ...); no identity means the localizer's lastLocalization.
  using Phrase = std::function<std::string(std::shared_ptr<VISWebServiceIdentifier> identity,
                                           const std::string& name)>;
  // The support-mode network view, keyed by the port as decimal text.
  struct NetworkView {
    std::function<void(const std::string& port, const std::string& protocol)> addListener;
    std::function<void(const std::string& port)> removeListener;
    std::function<void(const std::string& port, const std::string& protocol,
                       const std::string& request, const std::string& response)>
        updateListener;
  };
  using CryptographyFactory = std::function<std::shared_ptr<VISCryptographyManagers>(
      std::shared_ptr<VISWebServiceIdentifier>)>;
  // Runs a task off the main thread (the session check's server call); none: inline.
  using Background = std::function<void(std::function<void()> task)>;
  using JobManagerFactory =
      std::function<std::shared_ptr<VISJobManagers>(std::shared_ptr<VISWebServiceManagers>)>;

  // Used only to make new servers (createNewServer).
  std::shared_ptr<VISHTTPLocalServers> localServer;
  std::shared_ptr<VISLogging> log;
  std::shared_ptr<VISFileIOWrappers> fileIO;
  std::shared_ptr<VISSystemWrappers> system;
  std::shared_ptr<VISApplicationWrappers> application;
  std::shared_ptr<VISMainThread> mainThread;
  // Folder of the pages (the bundle's Contents/Resources); empty: the application's bundle.
  std::string resourcesFolder;

  SessionStateQuery sessionState;
  Background background;
  Notify notify;
  Phrase phrase;
  NetworkView networkView;
  // A new cryptography manager for a web service's identity; none: plain HTTP only.
  CryptographyFactory cryptography;
  // The job manager, made once with the web service manager itself; none: no jobs.
  JobManagerFactory jobManager;
  std::shared_ptr<VISDocumentManagers> documentManager;
  // The requests that become jobs, by type and source; none: only the quick requests.
  std::shared_ptr<const VISRequestKinds> requestKinds;
};
