#include "app/qt/AppDelegate.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QTableView>
#include <algorithm>
#include <cctype>

#include "app/VISAutomationManagerLoginCommandInfo.h"
#include "app/VISLocalizationManager.h"
#include "app/VISNotificationManager.h"
#include "app/VISParser.h"
#include "app/VISServerApproval.h"
#include "app/VISURL.h"
#include "app/VISUserPrivacy.h"
#include "app/qt/VISAutostartMenuItem.h"
#include "app/qt/VISDocumentStatusController.h"
#include "app/qt/VISMainMenuController.h"
#include "app/qt/VISMainWindow.h"
#include "app/qt/VISOperatingSystemInfo.h"
#include "app/qt/VISOrviaNetworkController.h"
#include "app/qt/VISOrviaURIController.h"
#include "app/qt/VISQuestionAsker.h"
#include "app/qt/VISShellNetworkView.h"
#include "app/qt/VISStatusBarMenuController.h"
#include "app/qt/VISSupportModeTableModel.h"
#include "email/ASOCOutlook.h"
#include "email/VISEmailRegistration.h"
#include "foundation/VISApplicationWrapper.h"
#include "foundation/VISFileIOWrapper.h"
#include "foundation/VISHousekeeping.h"
#include "foundation/VISLogger.h"
#include "foundation/VISMainThread.h"
#include "foundation/VISOrviaLocalization.h"
#include "foundation/VISProcessLauncher.h"
#include "foundation/VISSerialQueue.h"
#include "foundation/VISSystemWrapper.h"
#include "jobs/VISDocumentManager.h"
#include "jobs/VISJobManager.h"
#include "jobs/VISJobsRegistration.h"
#include "jobs/VISRequestKinds.h"
#include "security/VISCryptographyManager.h"
#include "security/VISNSSTools.h"
#include "security/VISSecuritySystemWrapper.h"
#include "server/VISApprovedServers.h"
#include "server/VISAutomationManagerCommunication.h"
#include "server/VISConfigurationManager.h"
#include "server/VISHTTPOrviaServer.h"
#include "server/VISHTTPSession.h"
#include "update/VISBundleSwap.h"
#include "update/VISUpdateManager.h"
#include "webservice/VISHTTPLocalServer.h"
#include "webservice/VISWebServiceManager.h"

namespace {
// How long the end of the agent waits for a command whose server calls were cancelled.
constexpr std::chrono::milliseconds kCommandEndWait{1000};

bool isVarnOrviaScheme(std::string scheme) {
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "varnorvia";
}
}  // namespace

AppDelegate::AppDelegate(std::shared_ptr<VISMainThread> mainThread, QObject* parent)
    : QObject(parent),
      mainThread_(std::move(mainThread)),
      loginQueue_(std::make_shared<VISSerialQueue>("Login")),
      sessionCheckQueue_(std::make_shared<VISSerialQueue>("Session check")) {
  log_ = VISLogger::sharedInstance();
  application_ = std::make_shared<VISApplicationWrapper>();
  // The banner opens this start's entries: the components made below may already write some
  // (the notifier, when there is no session bus).
  writeStartupLogEntry();
  orviaServer_ = std::make_shared<VISHTTPOrviaServer>();
  configurationManager_ = std::make_shared<VISConfigurationManager>(log_);
  fileIO_ = std::make_shared<VISFileIOWrapper>();
  localizer_ = std::make_shared<VISLocalizationManager>(log_, configurationManager_, application_);
  // The notifier's fixed identifiers are UUIDs of the system wrapper, so it is made first. Its
  // quit asks the Qt loop to end, which writes the exit banner.
  system_ = std::make_shared<VISSystemWrapper>([] {
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
  });
  notifier_ = std::make_shared<VISNotificationManager>(system_, mainThread_, log_);
  makeSecuritySystem();
  // Where notifications show no buttons, the approval asks with a dialog instead.
  serverApproval_ = std::make_shared<VISServerApproval>(
      VISApprovedServers::fromEnvironment(fileIO_, log_),
      std::make_shared<VISQuestionAsker>(notifier_, VISQuestionAsker::sessionBusCapabilities(),
                                         VISQuestionAsker::platformShowsDialogs(), log_),
      log_);
  orviaURIController_ = std::make_shared<VISOrviaURIController>();
  networkController_ = std::make_shared<VISOrviaNetworkController>(mainThread_);
  statusBarMenuController_ = std::make_shared<VISStatusBarMenuController>(localizer_, application_);
  std::weak_ptr<VISStatusBarMenuController> statusBar = statusBarMenuController_;
  userPrivacy_ = std::make_shared<VISUserPrivacy>(
      notifier_,
      [statusBar] {
        if (auto controller = statusBar.lock()) controller->show();
      },
      system_, log_);
  userPrivacy_->attachToNotifier();
  documentStatus_ =
      std::make_shared<VISDocumentStatusController>(VISDocumentStatusController::Collaborators{
          fileIO_, system_, log_, notifier_, mainThread_, localizer_});
  webServiceManager_ = makeWebServiceManager();
  updater_ = makeUpdateManager();
  logLine("Set default configuration settings", 1);
  configurationManager_->logGlobalConfiguration();
  registerUriHandler();
  logLine("HOUSEKEEPING", 0);
  VISHousekeeping::sharedInstance()->cleanDownloadsFolder();
  ASOCOutlook(system_, fileIO_, application_, log_).removeOldMessageFolders();
  VISBundleSwap::recoverAtStart(system_, application_, [](const std::string& line, long level) {
    VISLogger::sharedInstance()->writeLogEntry(line, level);
  });
  userPrivacy_->checkPermission();
}

AppDelegate::~AppDelegate() {
  delete window_;
}

std::shared_ptr<VISWebServiceManagers> AppDelegate::makeWebServiceManager() {
  networkView_ = std::make_shared<VISShellNetworkView>(networkController_, documentStatus_);
  auto manager = VISWebServiceManager::create(webServiceCollaborators());
  // A new port's connection is named by the server and user of its service.
  networkView_->attachWebServiceManager(manager);
  return manager;
}

VISWebServiceCollaborators AppDelegate::webServiceCollaborators() {
  VISWebServiceCollaborators collaborators;
  collaborators.localServer = std::make_shared<VISHTTPLocalServer>(nullptr, log_);
  collaborators.log = log_;
  collaborators.application = application_;
  collaborators.mainThread = mainThread_;
  collaborators.orviaServer = orviaServer_;
  collaborators.notifier = notifier_;
  collaborators.localizer = localizer_;
  collaborators.networkView = networkView_;
  collaborators.sessionCheckQueue = sessionCheckQueue_;
  std::shared_ptr<VISHTTPOrviaServers> server = orviaServer_;
  // An https server's web service gets its certificates through a manager of its own, which
  // downloads them with a client of the service's identity.
  VISSecurityContext security{.application = application_,
                              .fileIO = fileIO_,
                              .system = system_,
                              .securitySystem = securitySystem_,
                              .log = log_,
                              .notifier = notifier_,
                              .localizer = localizer_};
  collaborators.cryptography = [security,
                                server](std::shared_ptr<VISWebServiceIdentifier> identity) {
    VISSecurityContext context = security;
    context.orviaCommunications =
        std::make_shared<VISAutomationManagerCommunication>(identity, server);
    context.identifier = std::move(identity);
    return std::make_shared<VISCryptographyManager>(std::move(context));
  };
  // The requests that become jobs: each subsystem adds the kinds its jobs serve.
  auto kinds = std::make_shared<VISRequestKinds>();
  VISJobsRegistration::addRequestKinds(*kinds);
  VISEmailRegistration::addRequestKinds(*kinds);
  collaborators.requestKinds = kinds;
  // One document manager and one job manager for the whole process.
  auto documentManager = std::make_shared<VISDocumentManager>(system_, log_, mainThread_);
  documentStatus_->attachDocumentManager(documentManager);
  collaborators.documentManager = documentManager;
  auto documents = collaborators.documentManager;
  collaborators.jobManager = [this, documents, kinds](std::shared_ptr<VISWebServiceManagers>) {
    VISJobContext jobs{.orviaServer = orviaServer_,
                       .documentManager = documents,
                       .configurationManager = configurationManager_,
                       .fileIO = fileIO_,
                       .system = system_,
                       .application = application_,
                       .logger = log_,
                       .notifier = notifier_,
                       .localizer = localizer_,
                       .userPrivacy = userPrivacy_};
    return std::make_shared<VISJobManager>(jobs, kinds);
  };
  return collaborators;
}

std::shared_ptr<VISUpdateManagers> AppDelegate::makeUpdateManager() {
  return std::make_shared<VISUpdateManager>(
      VISUpdateContext{.orviaServer = orviaServer_,
                       .application = application_,
                       .configurationManager = configurationManager_,
                       .fileIO = fileIO_,
                       .log = log_,
                       .notifier = notifier_,
                       .system = system_});
}

void AppDelegate::makeSecuritySystem() {
  securitySystem_ = std::make_shared<VISSecuritySystemWrapper>(
      system_, VISNSSTools::locate(application_->appPath()));
}

void AppDelegate::writeStartupLogEntry() {
  logLine("************************", 0);
  logLine("* APPLICATION LAUNCHED *", 0);
  logLine("************************", 0);
  logLine("Application name: " + application_->appNameAndVersion(), 0);
  logLine("Operating system: " + VISOperatingSystemInfo::versionText(), 0);
  logLine("Running from: " + application_->appPath().string(), 0);
  logLine("", 0);
}

void AppDelegate::registerUriHandler() {
  std::weak_ptr<VISServerApproval> approval = serverApproval_;
  std::shared_ptr<VISApplicationWrappers> application = application_;
  VISCommandContext context{
      .webServiceManager = webServiceManager_,
      .log = log_,
      .notifier = notifier_,
      .localizer = localizer_,
      .communications = VISAutomationManagerCommunication::factory(),
      .orviaServer = orviaServer_,
      .configurationManager = configurationManager_,
      .updater = updater_,
      .approveServer =
          [approval, application](const std::string& url, VISError* error) {
            auto approver = approval.lock();
            return approver && approver->approve(url, application->appNameAndVersion(), error);
          },
      .application = application_,
      .system = system_,
      .orviaURIController = orviaURIController_,
      .commandQueue = loginQueue_,
  };
  VISError error;
  uriHandler_ =
      VISParser::create(context, VISAutomationManagerLoginCommandInfo::loginCreator(), &error);
  if (!uriHandler_) {
    logLine("Error initialising the URI Handler", 0);
    logLine("Error code: " + std::to_string(error.code) + "  Description: " + error.description, 1);
  }
}

void AppDelegate::applicationDidFinishLaunching() {
  logLine("Application launched", 0);
  createMainWindow();
  statusBarMenuController_->createMenu();
  (new VISAutostartMenuItem(application_, log_, this))
      ->addTo(statusBarMenuController_->menu(), statusBarMenuController_->quitMenuItem());
  documentStatus_->attachToShell(statusBarMenuController_.get(), window_);
  localizeUI();
  orviaURIController_->setReloadTable([this] { updateURITableView(); });
  networkController_->setReloadTable([this] { updateNetworkTableView(); });
  mainMenuController_->setSupportModeItemOn(true);
  mainMenuController_->enableSupportMode();
  // Further localisations (after a login) reach the menus and the window on the main thread.
  // Registered before the command-line URI: the Installer restarts the agent with a login,
  // and the phrases that login brings must reach the menus too.
  localizer_->addLocalizeObserver([this](std::shared_ptr<VISOrviaLocalization>) {
    mainThread_->post([this] { localizeUI(); });
  });
  checkForVarnOrviaURL();
}

void AppDelegate::createMainWindow() {
  window_ = new VISMainWindow();
  window_->setWindowWillClose([this] { windowWillClose(); });
  auto uris = orviaURIController_;
  uriTableModel_ = new VISSupportModeTableModel(
      VISOrviaURIController::kColumnCount, [uris] { return uris->numberOfRows(); },
      [uris](std::size_t row, int column) { return uris->cellText(row, column); }, window_);
  auto network = networkController_;
  networkTableModel_ = new VISSupportModeTableModel(
      VISOrviaNetworkController::kColumnCount, [network] { return network->numberOfRows(); },
      [network](std::size_t row, int column) { return network->cellText(row, column); }, window_);
  window_->setTableModels(uriTableModel_, networkTableModel_);
  network->setShowContent([this](const std::string& request, const std::string& response) {
    window_->setLastContent(QString::fromStdString(request), QString::fromStdString(response));
  });
  connect(window_->networkTableView()->selectionModel(), &QItemSelectionModel::selectionChanged,
          this, [this, network] {
            auto rows = window_->networkTableView()->selectionModel()->selectedRows();
            if (rows.isEmpty()) {
              network->clearSelection();
            } else {
              network->selectRow(static_cast<std::size_t>(rows.first().row()));
            }
          });

  mainMenuController_ = new VISMainMenuController(localizer_, application_, system_, log_, this);
  mainMenuController_->attachToWindow(window_);
  mainMenuController_->setQuitHandler([this] { quitChosen(); });
  mainMenuController_->setNotifier(notifier_);
  statusBarMenuController_->setWindow(window_);
  statusBarMenuController_->setAboutParent(window_);
  statusBarMenuController_->setQuitHandler([this] { quitChosen(); });
}

void AppDelegate::checkForVarnOrviaURL() {
  auto arguments = system_->commandLineArguments();
  if (arguments.size() != 2) return;
  auto url = VISURL::parse(arguments[1]);
  if (!url || !isVarnOrviaScheme(url->scheme())) return;
  logLine("", 0);
  logLine("Launched with command line argument containing a VarnOrvia scheme", 1);
  if (!uriHandler_) return;
  VISError error;
  if (!uriHandler_->parse(arguments[1], &error)) {
    logLine("Unable to parse the URI.  Error: " + error.description, 0);
  }
}

void AppDelegate::handleURLEvent(const std::string& uri) {
  if (uri.empty()) {
    // A later start without a URI: the user wants to see the agent.
    if (window_) statusBarMenuController_->show();
    return;
  }
  if (!uriHandler_) return;
  VISURLEventReply reply;
  uriHandler_->handleGetURLEvent(uri, &reply);
}

void AppDelegate::handleQuitEvent() {
  logLine("The user chose to quit the application.", 0);
  // A server that does not answer must not keep the agent from ending.
  cancelServerCalls();
  system_->quit();
}

void AppDelegate::quitChosen() {
  if (documentStatus_ && !documentStatus_->confirmQuit(window_)) {
    logLine("The user chose to keep the application running: documents are open for editing.", 0);
    return;
  }
  handleQuitEvent();
}

void AppDelegate::cancelServerCalls() {
  VISHTTPSession::sharedInstance()->cancelAll();
  // Nor may a tool that does not end (certutil waiting for a password).
  VISProcessLauncher::stopAll();
  if (serverApproval_) serverApproval_->cancelPendingQuestions();
}

void AppDelegate::applicationWillTerminate() {
  if (exitBannerWritten_) return;
  exitBannerWritten_ = true;
  cancelServerCalls();
  // A login under way ends as for a failed call; its last lines come before the banner.
  loginQueue_->close(kCommandEndWait);
  sessionCheckQueue_->close(kCommandEndWait);
  logLine("***********************", 0);
  logLine("* APPLICATION EXITING *", 0);
  logLine("***********************", 0);
  logLine("", 0);
}

void AppDelegate::windowWillClose() {
  statusBarMenuController_->hide();
}

void AppDelegate::localizeUI() {
  if (mainMenuController_) mainMenuController_->localizeMenu();
  statusBarMenuController_->localizeMenu();
  localizeMainWindow();
}

void AppDelegate::localizeMainWindow() {
  auto localization = localizer_->lastLocalization();
  if (!window_ || !localization) return;
  window_->localizeMainWindow(*localization);
  localizeSupportModeWithLocalization(*localization);
}

void AppDelegate::localizeSupportModeWithLocalization(const VISOrviaLocalization& localization) {
  if (window_) window_->localizeSupportMode(localization);
}

void AppDelegate::updateURITableView() {
  if (uriTableModel_) uriTableModel_->reload();
}

void AppDelegate::updateNetworkTableView() {
  mainThread_->post([this] {
    if (!networkTableModel_) return;
    auto selected = networkController_->selectedRow();
    networkTableModel_->reload();
    // The reload drops the view's selection; the controller still knows the selected service.
    if (selected) {
      window_->networkTableView()->selectRow(static_cast<int>(*selected));
    }
  });
}

void AppDelegate::logLine(const std::string& message, long indentation) const {
  if (log_) log_->writeLogEntry(message, indentation);
}
