#pragma once

#include <memory>
#include <string>

#include "foundation/VISError.h"

class VISLogging;

// Base of every Automation Manager command. The base cannot run: execute fails with 1005.
class VISAutomationManagerCommandInfo {
 public:
  VISAutomationManagerCommandInfo(std::string command, std::shared_ptr<VISLogging> log);
  virtual ~VISAutomationManagerCommandInfo() = default;

  const std::string& command() const { return command_; }
  std::shared_ptr<VISLogging> log() const { return log_; }
  void setLog(std::shared_ptr<VISLogging> log) { log_ = std::move(log); }

  [[nodiscard]] virtual bool execute(VISError* error = nullptr);

 protected:
  std::string command_;
  std::shared_ptr<VISLogging> log_;
};
