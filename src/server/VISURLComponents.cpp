/*
 * Splits URL text with libcurl's URL parser and copies the pieces into a value object. parse reads
 * each piece through part from a temporary handle and gives nothing without a scheme and a
 * non-empty host; hostForURL puts back the IPv6 brackets that parse strips.
 */
#include "server/VISURLComponents.h"

#include <curl/curl.h>

#include <memory>

namespace {

std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string result(text);
  curl_free(text);
  return result;
}

}  // namespace

std::optional<VISURLComponents> VISURLComponents::parse(const std::string& URL) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
  // The flag accepts schemes libcurl cannot transfer, so a result may hold a scheme other than
  // http or https.
  if (!url ||
      curl_url_set(url.get(), CURLUPART_URL, URL.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  VISURLComponents components;
  auto scheme = part(url.get(), CURLUPART_SCHEME);
  auto host = part(url.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  components.scheme_ = *scheme;
  components.host_ = *host;
  if (components.host_.size() > 2 && components.host_.front() == '[' &&
      components.host_.back() == ']') {
    components.host_ = components.host_.substr(1, components.host_.size() - 2);
  }
  if (auto port = part(url.get(), CURLUPART_PORT)) components.port_ = std::stol(*port);
  components.path_ = part(url.get(), CURLUPART_PATH).value_or("/");
  components.query_ = part(url.get(), CURLUPART_QUERY);
  return components;
}

std::string VISURLComponents::hostForURL() const {
  return host_.find(':') != std::string::npos ? "[" + host_ + "]" : host_;
}
