/*
 * Turns pairs of accessor pointers into type-erased member entries, so that generic code can read
 * and write a member through a VISSerializable reference. Absence travels as std::monostate in
 * both directions: getters produce it for an empty value, and setters turn it back into nullopt or
 * nullptr. A value of another type is ignored by the setters.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/VISNumber.h"
#include "json/VISSerializable.h"

// Builds the reflection entries of the jobs subsystem's classes from their accessors.
class VISMemberHelpers {
 public:
  // The lambdas cast the object to T unchecked, so an entry may only be used with objects that
  // really are a T.
  template <class T>
  static VISMemberInfo string(const char* name, std::optional<std::string> (T::*get)() const,
                              void (T::*set)(const std::optional<std::string>&)) {
    return {name, VISMemberKind::String, optionalGetter<T, std::string>(get),
            optionalSetter<T, std::string>(set)};
  }

  template <class T>
  static VISMemberInfo number(const char* name, std::optional<VISNumber> (T::*get)() const,
                              void (T::*set)(const std::optional<VISNumber>&)) {
    return {name, VISMemberKind::Number, optionalGetter<T, VISNumber>(get),
            optionalSetter<T, VISNumber>(set)};
  }

  // A number member that always has a value (the JSON face of a plain integer).
  template <class T>
  static VISMemberInfo number(const char* name, VISNumber (T::*get)() const,
                              void (T::*set)(const std::optional<VISNumber>&)) {
    // This getter never yields monostate, but the setter can still pass nullopt, so the class's
    // own set method has to decide what absence means for a plain integer.
    return {name, VISMemberKind::Number,
            [get](const VISSerializable& object) {
              return VISMemberValue((static_cast<const T&>(object).*get)());
            },
            optionalSetter<T, VISNumber>(set)};
  }

  template <class T>
  static VISMemberInfo date(const char* name, std::optional<VISDate> (T::*get)() const,
                            void (T::*set)(const std::optional<VISDate>&)) {
    return {name, VISMemberKind::Date, optionalGetter<T, VISDate>(get),
            optionalSetter<T, VISDate>(set)};
  }

  // An object member held as std::shared_ptr<M>.
  template <class T, class M>
  static VISMemberInfo object(const char* name, std::shared_ptr<M> (T::*get)() const,
                              void (T::*set)(std::shared_ptr<M>)) {
    return {name, VISMemberKind::Object,
            [get](const VISSerializable& object) -> VISMemberValue {
              // The cast goes by the runtime type, so M may be an interface that does not itself
              // derive from VISSerializable; an object that is not serialisable reads as absent,
              // just like a null one.
              auto value = std::dynamic_pointer_cast<VISSerializable>(
                  (static_cast<const T&>(object).*get)());
              if (!value) return std::monostate{};
              return value;
            },
            [set](VISSerializable& object, const VISMemberValue& value) {
              T& target = static_cast<T&>(object);
              if (std::holds_alternative<std::monostate>(value)) {
                (target.*set)(nullptr);
              } else if (auto ref = std::get_if<VISSerializableRef>(&value)) {
                // An object of the wrong class leaves the member as it was; only monostate clears
                // it.
                if (auto typed = std::dynamic_pointer_cast<M>(*ref)) (target.*set)(typed);
              }
            }};
  }

 private:
  // V is named explicitly by the callers and must be an alternative of VISMemberValue.
  template <class T, class V>
  static auto optionalGetter(std::optional<V> (T::*get)() const) {
    return [get](const VISSerializable& object) -> VISMemberValue {
      std::optional<V> value = (static_cast<const T&>(object).*get)();
      if (!value) return std::monostate{};
      return *value;
    };
  }

  // For V = VISNumber, a string value matches neither branch and the setter is not called.
  template <class T, class V>
  static auto optionalSetter(void (T::*set)(const std::optional<V>&)) {
    return [set](VISSerializable& object, const VISMemberValue& value) {
      T& target = static_cast<T&>(object);
      if (std::holds_alternative<std::monostate>(value)) {
        (target.*set)(std::nullopt);
      } else if (auto typed = std::get_if<V>(&value)) {
        (target.*set)(*typed);
      }
    };
  }
};
