#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "email/VISSaveFilesToDoclibPayload.h"

namespace vistest {

// A page's SAVEFILESTODOCLIB request for these addresses, in their order (none: an item without
// an address).
inline std::shared_ptr<VISSaveFilesToDoclibPayload> importPayload(
    const std::vector<std::optional<std::string>>& urls) {
  auto payload = std::make_shared<VISSaveFilesToDoclibPayload>();
  VISSaveFilesToDoclibPayload::Items items;
  for (const auto& url : urls) {
    auto item = std::make_shared<VISSaveFilesToDocumentLibraryResourceItem>();
    item->setUrl(url);
    items.push_back(item);
  }
  payload->setFiles(items);
  return payload;
}

}  // namespace vistest
