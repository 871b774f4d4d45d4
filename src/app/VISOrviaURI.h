#pragma once

#include <string>

#include "app/VISOrviaBaseModelForURIAndNetworkInfo.h"

// One received URI for the support-mode table. The session id of a login URI is masked here.
class VISOrviaURI : public VISOrviaBaseModelForURIAndNetworkInfo {
 public:
  explicit VISOrviaURI(const std::string& varnOrviaString);
  const std::string& varnOrviaString() const { return varnOrviaString_; }

 private:
  std::string varnOrviaString_;
};
