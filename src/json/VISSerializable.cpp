#include "json/VISSerializable.h"

#include <map>
#include <mutex>

bool VISClassInfo::isOrDerivesFrom(const std::string& className) const {
  for (const VISClassInfo* info = this; info && info->serializable; info = info->base) {
    if (info->name == className) return true;
  }
  return false;
}

bool VISClassInfo::declaresMember(const std::string& member) const {
  for (const VISClassInfo* info = this; info && info->serializable; info = info->base) {
    for (const VISMemberInfo& declared : info->members) {
      if (declared.name == member) return true;
    }
  }
  return false;
}

namespace {

struct RegistryState {
  std::mutex mutex;
  std::map<std::string, const VISClassInfo*> classes;
};

RegistryState& registryState() {
  static RegistryState state;
  return state;
}

}  // namespace

VISClassRegistry& VISClassRegistry::shared() {
  static VISClassRegistry registry;
  return registry;
}

// The first registration of a name wins, so adding a class again changes nothing.
void VISClassRegistry::add(const VISClassInfo& info) {
  RegistryState& state = registryState();
  std::lock_guard lock(state.mutex);
  state.classes.emplace(info.name, &info);
}

const VISClassInfo* VISClassRegistry::find(const std::string& name) const {
  RegistryState& state = registryState();
  std::lock_guard lock(state.mutex);
  auto found = state.classes.find(name);
  return found == state.classes.end() ? nullptr : found->second;
}
