#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "foundation/VISNumber.h"

// Reflection for the JSON writer and reader: every serialisable class describes its members
// (name, kind, getter, setter) in a VISClassInfo and answers shouldSerialize/classType.
// VISClassInfoBuilder (json/VISClassInfoBuilder.h) is the convenient way to fill one.

enum class VISMemberKind { Boolean, String, Number, Date, URL, MutableList, List, Object, Other };

using VISDate = std::chrono::system_clock::time_point;
class VISSerializable;
using VISSerializableRef = std::shared_ptr<VISSerializable>;
using VISListElement = std::variant<std::string, VISNumber, VISSerializableRef>;
using VISList = std::vector<VISListElement>;
// monostate is null/absent. String and URL members both carry std::string (a URL as its
// absolute text); lists carry VISList; objects VISSerializableRef.
using VISMemberValue = std::variant<std::monostate, bool, std::string, VISNumber, VISDate, VISList,
                                    VISSerializableRef>;

struct VISClassInfo;

struct VISMemberInfo {
  std::string name;
  VISMemberKind kind = VISMemberKind::Other;
  // An empty getter means the object has no getter; an empty setter means no setter.
  std::function<VISMemberValue(const VISSerializable&)> getter;
  std::function<void(VISSerializable&, const VISMemberValue&)> setter;
  // Object members: the declared class, the target type when reading (a nested `$type` may
  // choose a class derived from it). Null when the member is declared only by an interface;
  // classType() then names the class, and with neither the nested `$type` alone chooses it.
  // A function, so that a class may hold members of its own type.
  const VISClassInfo& (*declaredClass)() = nullptr;
};

struct VISClassInfo {
  // classType answers naming the element kinds of string and number lists.
  static constexpr const char* kStringClass = "NSString";
  static constexpr const char* kNumberClass = "NSNumber";

  std::string name;                    // the `$type` text
  const VISClassInfo* base = nullptr;  // the base class, serialisable or not
  bool serializable = true;            // false for known classes that are not serialisable
  std::vector<VISMemberInfo> members;  // own members only, in declaration order
  std::function<VISSerializableRef()> factory;

  // True when this class or one of its serialisable bases carries the name.
  bool isOrDerivesFrom(const std::string& className) const;
  // True when this class or one of its serialisable bases declares the member; a class can
  // answer shouldSerialize with it when every declared member takes part.
  bool declaresMember(const std::string& member) const;
};

class VISSerializable {
 public:
  virtual ~VISSerializable() = default;
  // The object's own (most derived) class.
  virtual const VISClassInfo& classInfo() const = 0;
  virtual bool shouldSerialize(const std::string& member) const = 0;
  // The class of a list member's elements, or of an object member declared by interface.
  virtual std::optional<std::string> classType(const std::string& /*member*/) const {
    return std::nullopt;
  }
  virtual void onDeserialized() {}
};

// Maps `$type` names to classes. Classes are added by their subsystem's registration function
// (called at start-up and by tests); adding a class twice is harmless. The registry keeps the
// address of the info, so pass the class's static info (staticClassInfo()). Thread-safe.
class VISClassRegistry {
 public:
  static VISClassRegistry& shared();
  void add(const VISClassInfo& info);
  const VISClassInfo* find(const std::string& name) const;
};
