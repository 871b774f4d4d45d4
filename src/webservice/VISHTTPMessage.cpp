#include "webservice/VISHTTPMessage.h"

#include <strings.h>

#include <new>

void VISHTTPMessage::setHeader(const std::string& name, const std::string& value) {
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    if (strcasecmp(it->first.c_str(), name.c_str()) == 0) {
      headers.erase(it);
      break;
    }
  }
  headers[name] = value;
}

std::string VISHTTPMessage::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return {};
}

bool VISHTTPMessage::appendBody(const char* data, size_t length) {
  try {
    body.append(data, length);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
