#include "app/VISOrviaNetworkInfo.h"

#include <utility>

VISOrviaNetworkInfo::VISOrviaNetworkInfo(std::string protocolName, std::string request,
                                         std::string response)
    : protocol(std::move(protocolName)),
      lastReceivedRequestContent(std::move(request)),
      lastReceivedResponseContent(std::move(response)),
      lastReceivedContentLength(std::to_string(lastReceivedRequestContent.size())) {}
