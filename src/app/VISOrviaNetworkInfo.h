#pragma once

#include <string>

#include "app/VISOrviaBaseModelForURIAndNetworkInfo.h"

// The last exchange of one local web service for the support-mode network table.
class VISOrviaNetworkInfo : public VISOrviaBaseModelForURIAndNetworkInfo {
 public:
  VISOrviaNetworkInfo() = default;
  VISOrviaNetworkInfo(std::string protocol, std::string request, std::string response);

  std::string protocol;  // "http" or "https"
  std::string lastReceivedRequestContent;
  std::string lastReceivedResponseContent;
  // The request's length in UTF-8 bytes as decimal text.
  std::string lastReceivedContentLength;
};
