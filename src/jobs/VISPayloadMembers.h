#pragma once

#include <cstddef>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "foundation/VISErrors.h"
#include "foundation/VISLogging.h"
#include "foundation/VISNumber.h"
#include "jobs/VISPayloadFields.h"
#include "json/VISClassInfoBuilder.h"

// One member of a request payload of class T, described once. Every failing rule answers 1002.
//   {.field = &T::emailId_, .json = "emailId", .query = "EMAILID", .log = "Email ID",
//    .minimum = 1, .error = "EmailId must be greater than zero"}
template <class T>
struct VISPayloadMember {
  std::variant<std::optional<VISNumber> T::*, std::optional<std::string> T::*> field;
  std::string json;   // the JSON name; the text form's label unless `label` is set
  std::string query;  // the server query's key; empty: not part of the query
  std::string log;    // the log dictionary's label
  // A number fails `error` when absent or below `minimum`; a text fails `error` when absent
  // and, when `notRelativeError` is set, fails that when it is not a relative path.
  double minimum = 0;
  std::string error{};
  std::string notRelativeError{};
  std::string label{};
};

// The members of a payload class in declaration order, and what follows from them: the JSON
// members, the rules, the server query, the log dictionary, the text form, equality and hash.
template <class T>
class VISPayloadMembers {
 public:
  VISPayloadMembers(std::initializer_list<VISPayloadMember<T>> members) : members_(members) {}

  // Declares the members for the JSON writer and reader of `Final` (T or a class derived from it).
  template <class Final>
  void addTo(VISClassInfoBuilder<Final>& builder) const {
    for (const VISPayloadMember<T>& member : members_) {
      std::visit(
          [&](auto field) {
            if constexpr (std::is_same_v<decltype(field), std::optional<VISNumber> T::*>) {
              builder.number(member.json, field);
            } else {
              builder.string(member.json, field);
            }
          },
          member.field);
    }
  }

  [[nodiscard]] bool validate(const T& payload, VISError* error) const {
    for (const VISPayloadMember<T>& member : members_) {
      bool kept = std::visit([&](auto field) { return keeps(payload.*field, member, error); },
                             member.field);
      if (!kept) return false;
    }
    return true;
  }

  void addQuery(const T& payload, std::map<std::string, std::string>* query) const {
    for (const VISPayloadMember<T>& member : members_) {
      if (!member.query.empty()) (*query)[member.query] = text(payload, member);
    }
  }

  VISLogEntries logEntries(const T& payload) const {
    VISLogEntries entries;
    for (const VISPayloadMember<T>& member : members_) {
      entries.emplace_back(member.log, text(payload, member));
    }
    return entries;
  }

  // "label:\tvalue\n" for each member.
  std::string description(const T& payload) const {
    std::string result;
    for (const VISPayloadMember<T>& member : members_) {
      const std::string& label = member.label.empty() ? member.json : member.label;
      result += label + ":\t" + text(payload, member) + "\n";
    }
    return result;
  }

  bool equal(const T& a, const T& b) const {
    for (const VISPayloadMember<T>& member : members_) {
      bool same = std::visit(
          [&](auto field) { return VISPayloadFields::equal(a.*field, b.*field); }, member.field);
      if (!same) return false;
    }
    return true;
  }

  std::size_t hash(const T& payload) const {
    std::size_t result = 0;
    for (const VISPayloadMember<T>& member : members_) {
      result ^= std::visit([&](auto field) { return VISPayloadFields::hash(payload.*field); },
                           member.field);
    }
    return result;
  }

 private:
  static std::string text(const T& payload, const VISPayloadMember<T>& member) {
    return std::visit([&](auto field) { return VISPayloadFields::text(payload.*field); },
                      member.field);
  }
  static bool keeps(const std::optional<VISNumber>& value, const VISPayloadMember<T>& member,
                    VISError* error) {
    return !VISPayloadFields::below(value, member.minimum) ||
           VISErrors::fail(error, VISErrorInvalidValue, member.error);
  }
  static bool keeps(const std::optional<std::string>& value, const VISPayloadMember<T>& member,
                    VISError* error) {
    if (!value) return VISErrors::fail(error, VISErrorInvalidValue, member.error);
    if (!member.notRelativeError.empty() && !VISPayloadFields::isRelativeURL(*value)) {
      return VISErrors::fail(error, VISErrorInvalidValue, member.notRelativeError);
    }
    return true;
  }

  std::vector<VISPayloadMember<T>> members_;
};
