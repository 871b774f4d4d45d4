#pragma once

#include <optional>
#include <string>

#include "foundation/VISTypes.h"

// A document fetched from the Orvia server: where the local copy lies and the server's name.
class VISOrviaDocuments {
 public:
  virtual ~VISOrviaDocuments() = default;
  virtual std::optional<std::string> orviaNameWithoutExtension() const = 0;
  virtual std::optional<std::string> orviaNameWithExtension() const = 0;
  virtual void setOrviaNameWithExtension(const std::optional<std::string>& value) = 0;
  // The local file name; after the document job's renaming it carries the unique tag.
  virtual std::optional<std::string> nameWithoutExtension() const = 0;
  virtual std::optional<std::string> nameWithExtension() const = 0;
  virtual VISPath URL() const = 0;
  virtual void setURL(const VISPath& value) = 0;
};
