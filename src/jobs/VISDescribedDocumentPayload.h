#pragma once

#include <map>
#include <optional>
#include <string>

#include "foundation/VISErrors.h"
#include "jobs/VISDocumentOpenBasePayload.h"
#include "jobs/VISPayloadMembers.h"
#include "json/VISClassInfoBuilder.h"

// A document-open payload whose identifying members T describes once, in
// `static const VISPayloadMembers<T>& members()`; the request's source and the log's name for it
// are given to the constructor.
template <class T>
class VISDescribedDocumentPayload : public VISDocumentOpenBasePayload {
 public:
  bool shouldSerialize(const std::string& member) const override {
    return classInfo().declaresMember(member);
  }

  // The base's rules, the members' rules, then 1006 when the source is not this type's.
  [[nodiscard]] bool validate(VISError* error = nullptr) const override {
    if (!VISDocumentOpenBasePayload::validate(error)) return false;
    if (!T::members().validate(self(), error)) return false;
    if (source() != std::optional<std::string>(source_)) {
      return VISErrors::fail(error, VISErrorNotFound,
                             "Source must be " + source_ + " for this type");
    }
    return true;
  }

  std::map<std::string, std::string> createAutomationManagerQueryDictionary() const override {
    std::map<std::string, std::string> query{{"SOURCE", source_}};
    T::members().addQuery(self(), &query);
    return query;
  }

  VISLogEntries createLogDictionary() const override {
    VISLogEntries entries = T::members().logEntries(self());
    entries.emplace_back("Access Type", accessTypeText());
    entries.emplace_back("Source", sourceDescription_);
    return entries;
  }

  std::string description() const override {
    return T::members().description(self()) + "accessType:\t" + accessTypeText();
  }

 protected:
  VISDescribedDocumentPayload(std::string source, std::string sourceDescription)
      : source_(std::move(source)), sourceDescription_(std::move(sourceDescription)) {}

  // The JSON members of `Final` (T or a class derived from it): the base's and T's.
  template <class Final>
  static VISClassInfo describedClassInfo(const std::string& name) {
    VISClassInfoBuilder<Final> builder(name, &VISDocumentOpenBasePayload::staticClassInfo());
    T::members().addTo(builder);
    return builder.build();
  }

  // isEqual compares the classes first, so `other` is of this payload's own class.
  bool identifyingFieldsEqual(const VISDocumentOpenBasePayload& other) const override {
    return T::members().equal(self(), static_cast<const T&>(other));
  }
  std::size_t identifyingFieldsHash() const override { return T::members().hash(self()); }

 private:
  const T& self() const { return static_cast<const T&>(*this); }

  std::string source_;
  std::string sourceDescription_;
};
