#include "jobs/VISSessionlessCopy.h"

VISSerializableRef VISSessionlessCopy::copy(const VISSerializable& object) {
  const VISClassInfo& info = object.classInfo();
  if (!info.factory) return nullptr;
  VISSerializableRef result = info.factory();
  if (!result) return nullptr;
  for (const VISClassInfo* level = &info; level && level->serializable; level = level->base) {
    for (const VISMemberInfo& member : level->members) {
      if (!member.getter || !member.setter) continue;
      if (member.name == "sessionId") {
        member.setter(*result, std::string());
      } else {
        member.setter(*result, member.getter(object));
      }
    }
  }
  return result;
}

VISMemberValue VISSessionlessCopy::memberValue(const std::shared_ptr<VISSerializable>& object) {
  if (!object) return std::monostate{};
  VISSerializableRef made = copy(*object);
  if (!made) return std::monostate{};
  return made;
}
