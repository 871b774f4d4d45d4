#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <string>

#include "app/VISAutomationManagerCommandFactory.h"
#include "webservice/VISWebServiceCollaborators.h"

class VISApplicationWrappers;
class VISConfigurationManager;
class VISDocumentStatusController;
class VISFileIOWrappers;
class VISHTTPOrviaServers;
class VISLocalizationManagers;
class VISLogging;
class VISMainMenuController;
class VISMainThread;
class VISMainWindow;
class VISNotificationManagers;
class VISOrviaLocalization;
class VISOrviaNetworkController;
class VISOrviaURIController;
class VISParser;
class VISSecuritySystemWrappers;
class VISSerialQueue;
class VISShellNetworkView;
class VISServerApproval;
class VISStatusBarMenuController;
class VISSupportModeTableModel;
class VISSystemWrappers;
class VISUpdateManagers;
class VISUserPrivacy;
class VISWebServiceManagers;

// The application object: builds every long-lived component once, in a fixed order, routes
// URIs (command line, later starts, the browser) to the URI parser and turns the quit event
// into an orderly end with the exit banner. Lives on the main thread for the whole process.
class AppDelegate : public QObject {
  Q_OBJECT

 public:
  // Runs the whole construction (init).
  explicit AppDelegate(std::shared_ptr<VISMainThread> mainThread, QObject* parent = nullptr);
  ~AppDelegate() override;

  void applicationDidFinishLaunching();
  void checkForVarnOrviaURL();
  void handleQuitEvent();
  // The Quit of the menus: asks first while documents are open for editing.
  void quitChosen();
  void applicationWillTerminate();
  void windowWillClose();
  void writeStartupLogEntry();

  void localizeUI();
  void localizeMainWindow();
  void localizeSupportModeWithLocalization(const VISOrviaLocalization& localization);
  void updateURITableView();
  void updateNetworkTableView();

  // The URL event: a URI that a later start of the agent handed over (empty: show the window).
  void handleURLEvent(const std::string& uri);

  std::shared_ptr<VISLogging> log() const { return log_; }
  std::shared_ptr<VISLocalizationManagers> localizer() const { return localizer_; }
  std::shared_ptr<VISParser> uriHandler() const { return uriHandler_; }
  VISMainWindow* window() const { return window_; }
  VISMainMenuController* mainMenuController() const { return mainMenuController_; }
  std::shared_ptr<VISStatusBarMenuController> statusBarMenuController() const {
    return statusBarMenuController_;
  }
  std::shared_ptr<VISOrviaNetworkController> networkController() const {
    return networkController_;
  }
  std::shared_ptr<VISOrviaURIController> orviaURIController() const { return orviaURIController_; }
  std::shared_ptr<VISDocumentStatusController> documentStatus() const { return documentStatus_; }

 private:
  // Construction points of the larger components; each is one plain call, so wiring a new
  // component is an edit here only.
  std::shared_ptr<VISWebServiceManagers> makeWebServiceManager();
  VISWebServiceCollaborators webServiceCollaborators();
  std::shared_ptr<VISUpdateManagers> makeUpdateManager();
  void makeSecuritySystem();

  void registerUriHandler();
  // Every server call in flight or still to come ends at once with its error.
  void cancelServerCalls();
  void createMainWindow();
  void logLine(const std::string& message, long indentation) const;

  std::shared_ptr<VISMainThread> mainThread_;
  std::shared_ptr<VISLogging> log_;
  std::shared_ptr<VISApplicationWrappers> application_;
  std::shared_ptr<VISHTTPOrviaServers> orviaServer_;
  std::shared_ptr<VISConfigurationManager> configurationManager_;
  std::shared_ptr<VISFileIOWrappers> fileIO_;
  std::shared_ptr<VISLocalizationManagers> localizer_;
  std::shared_ptr<VISSystemWrappers> system_;
  std::shared_ptr<VISNotificationManagers> notifier_;
  std::shared_ptr<VISSecuritySystemWrappers> securitySystem_;
  std::shared_ptr<VISOrviaURIController> orviaURIController_;
  std::shared_ptr<VISOrviaNetworkController> networkController_;
  // Shows the web services in the network table and the documents' connections.
  std::shared_ptr<VISShellNetworkView> networkView_;
  std::shared_ptr<VISStatusBarMenuController> statusBarMenuController_;
  // The documents and connections in the tray and the window; the question before Quit.
  std::shared_ptr<VISDocumentStatusController> documentStatus_;
  std::shared_ptr<VISUserPrivacy> userPrivacy_;
  std::shared_ptr<VISWebServiceManagers> webServiceManager_;
  std::shared_ptr<VISUpdateManagers> updater_;
  std::shared_ptr<VISParser> uriHandler_;
  // Logins and session checks wait for the server here, not on the main thread.
  std::shared_ptr<VISSerialQueue> loginQueue_;
  std::shared_ptr<VISSerialQueue> sessionCheckQueue_;
  // Asks the user before a login talks to a server that is not listed as approved.
  std::shared_ptr<VISServerApproval> serverApproval_;

  VISMainWindow* window_ = nullptr;  // owned by Qt (deleted with the delegate)
  VISMainMenuController* mainMenuController_ = nullptr;
  VISSupportModeTableModel* uriTableModel_ = nullptr;
  VISSupportModeTableModel* networkTableModel_ = nullptr;
  bool exitBannerWritten_ = false;
};
