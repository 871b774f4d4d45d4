#pragma once

#include <optional>
#include <string>

#include "json/VISSerializable.h"

// One file of a CV import, named by a local file URL or an internet address.
class VISSaveFilesToDocumentLibraryResourceItem : public VISSerializable {
 public:
  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override { return member == "url"; }

  std::optional<std::string> url() const { return url_; }
  void setUrl(const std::optional<std::string>& value) { url_ = value; }

 private:
  std::optional<std::string> url_;
};
