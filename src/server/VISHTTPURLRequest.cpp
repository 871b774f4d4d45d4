/*
 * Looks up and replaces a request's header fields by walking the list, ignoring case in names.
 */
#include "server/VISHTTPURLRequest.h"

#include <strings.h>

#include <algorithm>

std::optional<std::string> VISHTTPURLRequest::valueForHeader(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return std::nullopt;
}

void VISHTTPURLRequest::setValueForHeader(const std::string& name, const std::string& value) {
  std::erase_if(headers, [&](const auto& header) {
    return strcasecmp(header.first.c_str(), name.c_str()) == 0;
  });
  // Added last, so a replaced field loses its old place.
  headers.emplace_back(name, value);
}
