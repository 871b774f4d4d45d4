#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/VISError.h"

class VISOrviaCommunications;
class VISOrviaLocalization;
class VISWebServiceIdentifier;

// Keeps one phrase set per connection and tells the desktop shell when the menus and the window
// must show new texts.
class VISLocalizationManagers {
 public:
  // Called with the phrase set the user interface is to show (lastLocalization).
  using LocalizeObserver = std::function<void(std::shared_ptr<VISOrviaLocalization>)>;
  using ObserverId = uint64_t;

  virtual ~VISLocalizationManagers() = default;

  static std::string defaultTokenFilter() { return "ODA_*"; }

  // The set of the identity's connection; the default set for none; a new default set (not
  // stored) for a connection without phrases yet. Callable from any thread.
  virtual std::shared_ptr<VISOrviaLocalization> getLocalization(
      const std::shared_ptr<VISWebServiceIdentifier>& identifier) = 0;
  // The same for an identity held without a shared pointer (the login command asks for itself).
  virtual std::shared_ptr<VISOrviaLocalization> localizationFor(
      const VISWebServiceIdentifier* identifier) = 0;

  // Fetches the phrases of the client's connection and makes them the current set.
  [[nodiscard]] virtual bool updateTokens(std::shared_ptr<VISOrviaCommunications> connection,
                                          VISError* error = nullptr) = 0;
  // Asks the user interface (every registered observer) to show lastLocalization.
  virtual void localizeMainUserInterface() = 0;
  virtual std::shared_ptr<VISOrviaLocalization> lastLocalization() const = 0;
  virtual void setLastLocalization(std::shared_ptr<VISOrviaLocalization> value) = 0;

  virtual ObserverId addLocalizeObserver(LocalizeObserver observer) = 0;
  virtual void removeLocalizeObserver(ObserverId id) = 0;
};
