#pragma once

#include <optional>
#include <string>

#include "foundation/VISError.h"

// Every request payload of the local web service.
class VISPayloads {
 public:
  virtual ~VISPayloads() = default;
  // Checks the fields from the base class down; the first failing rule fills `error`.
  [[nodiscard]] virtual bool validate(VISError* error = nullptr) const = 0;
  virtual std::optional<std::string> type() const = 0;
  virtual void setType(const std::optional<std::string>& value) = 0;
};
