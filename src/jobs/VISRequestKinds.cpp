#include "jobs/VISRequestKinds.h"

#include <strings.h>

#include "jobs/VISSignaturePayload.h"
#include "json/VISSerializable.h"

namespace {
bool sameText(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}
}  // namespace

void VISRequestKinds::add(VISRequestKind kind) {
  kinds_.push_back(std::move(kind));
}

bool VISRequestKinds::hasType(const std::string& type) const {
  for (const VISRequestKind& kind : kinds_) {
    if (sameText(kind.type, type)) return true;
  }
  return false;
}

bool VISRequestKinds::isChosenBySource(const std::string& type) const {
  for (const VISRequestKind& kind : kinds_) {
    if (sameText(kind.type, type) && !kind.source.empty()) return true;
  }
  return false;
}

const VISRequestKind* VISRequestKinds::find(const std::string& type,
                                            const std::string& source) const {
  bool bySource = isChosenBySource(type);
  for (const VISRequestKind& kind : kinds_) {
    if (!sameText(kind.type, type)) continue;
    if (!bySource || sameText(kind.source, source)) return &kind;
  }
  return nullptr;
}

const VISRequestKind* VISRequestKinds::forPayload(const VISSignaturePayload& payload) const {
  for (const VISClassInfo* info = &payload.classInfo(); info; info = info->base) {
    for (const VISRequestKind& kind : kinds_) {
      if (kind.payloadClass == info) return &kind;
    }
  }
  return nullptr;
}
