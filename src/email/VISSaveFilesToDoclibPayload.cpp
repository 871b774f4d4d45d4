#include "email/VISSaveFilesToDoclibPayload.h"

#include "json/VISClassInfoBuilder.h"

const VISClassInfo& VISSaveFilesToDoclibPayload::staticClassInfo() {
  using Payload = VISSaveFilesToDoclibPayload;
  static const VISClassInfo info =
      VISClassInfoBuilder<Payload>("VISSaveFilesToDoclibPayload",
                                   &VISSignaturePayload::staticClassInfo())
          .member(
              "files", VISMemberKind::MutableList,
              [](const Payload& payload) -> VISMemberValue {
                VISList list;
                for (const auto& item : payload.files()) {
                  if (item) list.emplace_back(VISSerializableRef(item));
                }
                return list;
              },
              [](Payload& payload, const VISMemberValue& value) {
                Items items;
                if (auto list = std::get_if<VISList>(&value)) {
                  for (const auto& element : *list) {
                    auto ref = std::get_if<VISSerializableRef>(&element);
                    auto item =
                        ref ? std::dynamic_pointer_cast<VISSaveFilesToDocumentLibraryResourceItem>(
                                  *ref)
                            : nullptr;
                    if (item) items.push_back(item);
                  }
                }
                payload.setFiles(std::move(items));
              })
          .build();
  return info;
}

bool VISSaveFilesToDoclibPayload::shouldSerialize(const std::string& member) const {
  return VISSignaturePayload::shouldSerialize(member) || member == "files";
}

std::optional<std::string> VISSaveFilesToDoclibPayload::classType(const std::string& member) const {
  if (member == "files") return "VISSaveFilesToDocumentLibraryResourceItem";
  return VISSignaturePayload::classType(member);
}
