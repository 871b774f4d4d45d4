#pragma once

#include <memory>

class VISOrviaURI;

// The list of received URIs behind the support-mode URI table (implemented by the shell).
class VISOrviaURIControllers {
 public:
  virtual ~VISOrviaURIControllers() = default;
  // Appends the record and has the URI table reloaded.
  virtual void addOrviaURIModel(std::shared_ptr<VISOrviaURI> uri) = 0;
};
