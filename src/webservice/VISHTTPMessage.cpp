#include "webservice/VISHTTPMessage.h"

#include <strings.h>

#include <new>

namespace {

// Names of another length never match; most fields are told apart without comparing letters.
bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

void VISHTTPMessage::setHeader(const std::string& name, const std::string& value) {
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    if (sameName(it->first, name)) {
      headers.erase(it);
      break;
    }
  }
  headers[name] = value;
}

std::string VISHTTPMessage::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (sameName(key, name)) return value;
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
