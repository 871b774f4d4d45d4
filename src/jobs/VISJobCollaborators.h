#pragma once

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
