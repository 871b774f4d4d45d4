#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "json/VISSerializable.h"

// Declares the members of a serialisable class for the JSON writer and reader.
//
// Header:
//   class VISExampleItem : public VISExampleBase {   // VISExampleBase : public VISSerializable
//    public:
//     static const VISClassInfo& staticClassInfo();
//     const VISClassInfo& classInfo() const override { return staticClassInfo(); }
//     bool shouldSerialize(const std::string& member) const override {
//       return classInfo().declaresMember(member);
//     }
//     std::optional<std::string> classType(const std::string& member) const override {
//       if (member == "items") return VISExampleElement::staticClassInfo().name;
//       if (member == "tags") return VISClassInfo::kStringClass;
//       return VISExampleBase::classType(member);
//     }
//    private:
//     std::optional<std::string> title_;
//     std::optional<VISNumber> count_;
//     bool done_ = false;
//     std::optional<VISList> items_;
//     std::optional<VISList> tags_;
//     std::shared_ptr<VISExampleElement> owner_;
//     int state_ = 0;
//   };
//
// Source:
//   const VISClassInfo& VISExampleItem::staticClassInfo() {
//     static const VISClassInfo info =
//         VISClassInfoBuilder<VISExampleItem>("VISExampleItem", &VISExampleBase::staticClassInfo())
//             .string("title", &VISExampleItem::title_)
//             .number("count", &VISExampleItem::count_)
//             .boolean("done", &VISExampleItem::done_)
//             .mutableList("items", &VISExampleItem::items_)
//             .mutableList("tags", &VISExampleItem::tags_)
//             .object("owner", &VISExampleItem::owner_)
//             // a plain integer exposed as a number member that converts on get and set:
//             .member("state", VISMemberKind::Number,
//                     [](const VISExampleItem& item) -> VISMemberValue {
//                       return VISNumber(item.state_);
//                     },
//                     [](VISExampleItem& item, const VISMemberValue& value) {
//                       auto number = std::get_if<VISNumber>(&value);
//                       item.state_ = number ? static_cast<int>(number->int64Value()) : 0;
//                     })
//             .build();
//     return info;
//   }
//
// Registration (the subsystem's registration function, before any reading by `$type`):
//   VISClassRegistry::shared().add(VISExampleItem::staticClassInfo());
//
// Fields: std::optional<std::string> for string and url (the absolute URL text),
// std::optional<VISNumber> for number, bool for boolean, std::optional<VISDate> for date,
// std::optional<VISList> for mutableList and list, std::shared_ptr<X> for object (X serialisable
// with its own staticClassInfo()). Each kind also takes a getter and a setter instead of a field:
// member functions (`.string("name", &T::name, &T::setName)`) or callables taking const T& / T&;
// a getter returns the field's type or its plain value type, a setter takes it.
// `.member(name, VISMemberKind::Object, ...)` declares no class: the reader then takes the class
// from classType() or the nested `$type`; `.object<X>(name, getter, setter)` declares X.
// The default factory makes T with its default constructor; abstract classes get none.
template <class T>
class VISClassInfoBuilder {
 public:
  using Getter = std::function<VISMemberValue(const T&)>;
  using Setter = std::function<void(T&, const VISMemberValue&)>;

  explicit VISClassInfoBuilder(std::string name, const VISClassInfo* base = nullptr) {
    info_.name = std::move(name);
    info_.base = base;
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      info_.factory = [] {
        return std::static_pointer_cast<VISSerializable>(std::make_shared<T>());
      };
    }
  }

  VISClassInfoBuilder& string(const std::string& name, std::optional<std::string> T::*field) {
    return fieldMember<std::string>(name, VISMemberKind::String, field);
  }
  template <class G, class S>
  VISClassInfoBuilder& string(const std::string& name, G getter, S setter) {
    return accessorMember<std::string>(name, VISMemberKind::String, getter, setter);
  }

  VISClassInfoBuilder& url(const std::string& name, std::optional<std::string> T::*field) {
    return fieldMember<std::string>(name, VISMemberKind::URL, field);
  }
  template <class G, class S>
  VISClassInfoBuilder& url(const std::string& name, G getter, S setter) {
    return accessorMember<std::string>(name, VISMemberKind::URL, getter, setter);
  }

  VISClassInfoBuilder& number(const std::string& name, std::optional<VISNumber> T::*field) {
    return fieldMember<VISNumber>(name, VISMemberKind::Number, field);
  }
  template <class G, class S>
  VISClassInfoBuilder& number(const std::string& name, G getter, S setter) {
    return accessorMember<VISNumber>(name, VISMemberKind::Number, getter, setter);
  }

  VISClassInfoBuilder& date(const std::string& name, std::optional<VISDate> T::*field) {
    return fieldMember<VISDate>(name, VISMemberKind::Date, field);
  }
  template <class G, class S>
  VISClassInfoBuilder& date(const std::string& name, G getter, S setter) {
    return accessorMember<VISDate>(name, VISMemberKind::Date, getter, setter);
  }

  // Written and read.
  VISClassInfoBuilder& mutableList(const std::string& name, std::optional<VISList> T::*field) {
    return fieldMember<VISList>(name, VISMemberKind::MutableList, field);
  }
  template <class G, class S>
  VISClassInfoBuilder& mutableList(const std::string& name, G getter, S setter) {
    return accessorMember<VISList>(name, VISMemberKind::MutableList, getter, setter);
  }

  // A fixed list: written, never read.
  VISClassInfoBuilder& list(const std::string& name, std::optional<VISList> T::*field) {
    return fieldMember<VISList>(name, VISMemberKind::List, field);
  }
  template <class G, class S>
  VISClassInfoBuilder& list(const std::string& name, G getter, S setter) {
    return accessorMember<VISList>(name, VISMemberKind::List, getter, setter);
  }

  // A boolean: an absent value reads as false.
  VISClassInfoBuilder& boolean(const std::string& name, bool T::*field) {
    return member(
        name, VISMemberKind::Boolean,
        [field](const T& self) -> VISMemberValue { return self.*field; },
        [field](T& self, const VISMemberValue& value) {
          auto flag = std::get_if<bool>(&value);
          self.*field = flag && *flag;
        });
  }
  template <class G, class S>
  VISClassInfoBuilder& boolean(const std::string& name, G getter, S setter) {
    return accessorMember<bool>(name, VISMemberKind::Boolean, getter, setter);
  }

  // An object member of declared class X; reading may build a class derived from X.
  template <class X>
  VISClassInfoBuilder& object(const std::string& name, std::shared_ptr<X> T::*field) {
    return object<X>(
        name, [field](const T& self) { return self.*field; },
        [field](T& self, std::shared_ptr<X> value) { self.*field = std::move(value); });
  }
  // With accessors; X names the declared class.
  template <class X, class G, class S>
  VISClassInfoBuilder& object(const std::string& name, G getter, S setter) {
    member(
        name, VISMemberKind::Object,
        [getter](const T& self) -> VISMemberValue {
          std::shared_ptr<X> value = std::invoke(getter, self);
          auto ref = std::dynamic_pointer_cast<VISSerializable>(value);
          if (!ref) return std::monostate{};
          return ref;
        },
        [setter](T& self, const VISMemberValue& value) {
          if (std::holds_alternative<std::monostate>(value)) {
            std::invoke(setter, self, std::shared_ptr<X>());
          } else if (auto ref = std::get_if<VISSerializableRef>(&value)) {
            if (auto typed = std::dynamic_pointer_cast<X>(*ref)) std::invoke(setter, self, typed);
          }
        });
    if constexpr (requires { X::staticClassInfo(); }) {
      info_.members.back().declaredClass = []() -> const VISClassInfo& {
        return X::staticClassInfo();
      };
    }
    return *this;
  }

  // Any member through callables; an empty getter or setter means the object has none.
  VISClassInfoBuilder& member(const std::string& name, VISMemberKind kind, Getter getter,
                              Setter setter) {
    VISMemberInfo info;
    info.name = name;
    info.kind = kind;
    if (getter) {
      info.getter = [getter](const VISSerializable& object) -> VISMemberValue {
        auto typed = dynamic_cast<const T*>(&object);
        return typed ? getter(*typed) : VISMemberValue{};
      };
    }
    if (setter) {
      info.setter = [setter](VISSerializable& object, const VISMemberValue& value) {
        if (auto typed = dynamic_cast<T*>(&object)) setter(*typed, value);
      };
    }
    info_.members.push_back(std::move(info));
    return *this;
  }

  // A class the registry knows but that is not serialisable.
  VISClassInfoBuilder& notSerializable() {
    info_.serializable = false;
    return *this;
  }
  VISClassInfoBuilder& factory(std::function<VISSerializableRef()> make) {
    info_.factory = std::move(make);
    return *this;
  }

  VISClassInfo build() const { return info_; }

 private:
  template <class V>
  VISClassInfoBuilder& fieldMember(const std::string& name, VISMemberKind kind,
                                   std::optional<V> T::*field) {
    return accessorMember<V>(
        name, kind, [field](const T& self) { return self.*field; },
        [field](T& self, const std::optional<V>& value) { self.*field = value; });
  }

  // The getter may return V or std::optional<V>; the setter takes std::optional<V> or V (a V
  // setter is not called for null).
  template <class V, class G, class S>
  VISClassInfoBuilder& accessorMember(const std::string& name, VISMemberKind kind, G getter,
                                      S setter) {
    return member(
        name, kind,
        [getter](const T& self) -> VISMemberValue {
          auto value = std::invoke(getter, self);
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::optional<V>>) {
            if (!value) return std::monostate{};
            return *value;
          } else {
            return V(value);
          }
        },
        [setter](T& self, const VISMemberValue& value) {
          if constexpr (std::is_invocable_v<S, T&, std::optional<V>>) {
            if (std::holds_alternative<std::monostate>(value)) {
              std::invoke(setter, self, std::optional<V>());
            } else if (auto typed = std::get_if<V>(&value)) {
              std::invoke(setter, self, std::optional<V>(*typed));
            }
          } else {
            if (auto typed = std::get_if<V>(&value)) std::invoke(setter, self, *typed);
          }
        });
  }

  VISClassInfo info_;
};
