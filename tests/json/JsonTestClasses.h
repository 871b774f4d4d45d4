#pragma once

// Serialisable classes for the JSON tests; also the example of how a class declares its members.

#include <memory>
#include <optional>
#include <string>

#include "json/VISSerializable.h"

class VISTestNote : public VISSerializable {
 public:
  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override {
    return classInfo().declaresMember(member);
  }

  std::optional<std::string> text;
};

// A class without members.
class VISTestEmpty : public VISSerializable {
 public:
  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string&) const override { return true; }
};

// One member of every kind, a computed companion of a plain integer and a member that
// shouldSerialize turns away.
class VISTestRecord : public VISSerializable {
 public:
  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override {
    return member != "hidden" && staticClassInfo().declaresMember(member);
  }
  std::optional<std::string> classType(const std::string& member) const override {
    if (member == "tags" || member == "fixed") return VISClassInfo::kStringClass;
    if (member == "scores") return VISClassInfo::kNumberClass;
    if (member == "notes") return VISTestNote::staticClassInfo().name;
    return std::nullopt;
  }
  void onDeserialized() override { ++deserializedCalls; }

  std::optional<std::string> title;
  std::optional<VISNumber> count;
  bool flag = false;
  std::optional<VISDate> when;
  std::optional<std::string> link;
  std::optional<VISList> tags;
  std::optional<VISList> scores;
  std::optional<VISList> notes;
  std::optional<VISList> fixed;
  std::optional<VISList> untyped;
  std::shared_ptr<VISTestNote> note;
  int state = 0;  // persisted through the number member "state"
  std::optional<std::string> hidden;
  int deserializedCalls = 0;
};

class VISTestDerivedRecord : public VISTestRecord {
 public:
  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override {
    return member == "extra" || VISTestRecord::shouldSerialize(member);
  }

  std::optional<std::string> extra;
};

// Serialisable, but outside the record's line.
class VISTestOther : public VISSerializable {
 public:
  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override { return member == "name"; }

  std::optional<std::string> name;
};

// A class the registry knows that is not serialisable; its members never take part.
class VISTestOpaque : public VISSerializable {
 public:
  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string&) const override { return true; }

  std::optional<std::string> secret;
};

// Serialisable on top of a base that is not.
class VISTestConnection : public VISTestOpaque {
 public:
  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }

  std::optional<std::string> url;
};

// Members through accessors, one boolean without a getter and one string without a setter.
class VISTestAccessors : public VISSerializable {
 public:
  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override {
    return classInfo().declaresMember(member);
  }

  std::optional<std::string> name() const { return name_; }
  void setName(const std::optional<std::string>& value) { name_ = value; }
  std::string readOnly() const { return "fixed"; }

 private:
  std::optional<std::string> name_;
};

// Object members: one by its declared class, one declared only by interface (classType names
// its class) and one with no class at all (only a nested `$type` can choose).
class VISTestHolder : public VISSerializable {
 public:
  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override {
    return classInfo().declaresMember(member);
  }
  std::optional<std::string> classType(const std::string& member) const override {
    if (member == "identifier") return VISTestOther::staticClassInfo().name;
    return std::nullopt;
  }

  std::shared_ptr<VISTestRecord> record;
  std::shared_ptr<VISSerializable> identifier;
  std::shared_ptr<VISSerializable> anything;
  std::shared_ptr<VISTestHolder> inner;  // a member of the holder's own type
};

// Adds the test classes to the registry; calling it again is harmless.
void registerJsonTestClasses();
