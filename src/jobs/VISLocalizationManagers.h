#pragma once

#include <memory>

class VISOrviaLocalizations;
class VISWebServiceIdentifier;

// Keeps one phrase set per connection.
class VISLocalizationManagers {
 public:
  virtual ~VISLocalizationManagers() = default;
  // The set of the identity's connection; the defaults for none or an unknown connection.
  virtual std::shared_ptr<VISOrviaLocalizations> getLocalization(
      const std::shared_ptr<VISWebServiceIdentifier>& identity) = 0;
};
