#pragma once

#include <functional>
#include <memory>

class VISHTTPOrviaServers;
class VISOrviaCommunications;
class VISWebServiceIdentifier;

// Makes the Automation Manager client of one identity on the server client (a new one for every
// step that talks to the server). VISAutomationManagerCommunication::factory() is the agent's;
// tests pass fakes.
using VISOrviaCommunicationsFactory = std::function<std::shared_ptr<VISOrviaCommunications>(
    std::shared_ptr<VISWebServiceIdentifier>, std::shared_ptr<VISHTTPOrviaServers>)>;
