#pragma once

#include <map>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/VISError.h"
#include "json/VISSerializable.h"
#include "json/VISTextSerializers.h"
#include "json/VISUTCDateFormatter.h"

// The one JSON writer and reader of the agent, driven by the members a class declares
// (json/VISClassInfoBuilder.h).
//
// Writing:
//   VISJsonSerializer writer(payload);            // typeNameHandling on: "$type" is written
//   std::string text;
//   writer.serializeInto(&text, &error);
//   // or: std::string text = VISJsonSerializer::jsonText(*payload);
//
// Reading (the text's "$type" may choose a class derived from the target type):
//   VISSerializableRef object;
//   VISJsonSerializer reader;
//   reader.deserialize(text, VISSignaturePayload::staticClassInfo(), &object, &error);
//   // or: auto payload = VISJsonSerializer::deserializeObject<VISSignaturePayload>(text, &error);
//
// Filling an existing object in place:
//   VISJsonSerializer::populateObject(configuration, text, &error);
//
// `$type` names are looked up in VISClassRegistry::shared(); register classes before reading.
// A serializer serves one write or one read on one thread.
class VISJsonSerializer : public VISTextSerializers {
 public:
  // Parse failures carry the parser's code and text in this domain.
  static constexpr const char* kJSONErrorDomain = "JSON";
  static constexpr const char* kTypeKey = "$type";
  // A JSON string with this text counts as null when reading.
  static constexpr const char* kNullMarker = "VISJSONNullValue";

  // init: a reader, no object, typeNameHandling on.
  VISJsonSerializer();
  // initWithSerializableObject: a writer of `object`.
  explicit VISJsonSerializer(std::shared_ptr<const VISSerializable> object);

  [[nodiscard]] bool serializeInto(std::string* out, VISError* error = nullptr) override;
  using VISTextSerializers::deserialize;
  [[nodiscard]] bool deserialize(const std::string* text, const VISClassInfo& targetType,
                                 VISSerializableRef* inOut, VISError* error = nullptr) override;

  // A text parsed once, to be read as several classes (a request's envelope, then its payload).
  class Document {
   public:
    explicit Document(nlohmann::json root);
    ~Document();

   private:
    friend class VISJsonSerializer;
    std::unique_ptr<const nlohmann::json> root_;
  };
  // The text's top-level object; none with the error deserialize would give for the text.
  static std::shared_ptr<const Document> parse(const std::string& text, VISError* error = nullptr);
  // As deserialize of the document's text.
  [[nodiscard]] bool deserialize(const Document& document, const VISClassInfo& targetType,
                                 VISSerializableRef* inOut, VISError* error = nullptr);

  // Fills `object` from `text` with the object's own class as target type; the object stays
  // the caller's even when `$type` names a derived class.
  [[nodiscard]] static bool populateObject(const VISSerializableRef& object,
                                           const std::optional<std::string>& text,
                                           VISError* error = nullptr);
  [[nodiscard]] static bool populateObject(VISSerializable& object,
                                           const std::optional<std::string>& text,
                                           VISError* error = nullptr);

  // The value under `key` of the top-level object, as JSON text of its own (an object or array).
  [[nodiscard]] static bool extractJSON(const std::optional<std::string>& text, std::string* value,
                                        const std::string& key, VISError* error = nullptr);

  // Convenience: the text of `object` (writing an existing object never fails).
  static std::string jsonText(const VISSerializable& object, bool typeNameHandling = true);

  // Convenience: a new T, or a class derived from T chosen by `$type`; null on failure.
  template <class T>
  static std::shared_ptr<T> deserializeObject(const std::optional<std::string>& text,
                                              VISError* error = nullptr) {
    VISSerializableRef object;
    VISJsonSerializer reader;
    if (!reader.deserialize(text, T::staticClassInfo(), &object, error)) return nullptr;
    return std::dynamic_pointer_cast<T>(object);
  }

  bool typeNameHandling() const { return typeNameHandling_; }
  void setTypeNameHandling(bool value) { typeNameHandling_ = value; }
  std::shared_ptr<const VISSerializable> object() const { return object_; }

  static const VISUTCDateFormatter& UTCDateFormatter();
  static std::string escapeJSONString(const std::string& text);
  static std::string quote(const std::string& text);

  // Filled by the last write: member name and finished value text, in output order.
  const std::vector<std::pair<std::string, std::string>>& jsonSerializedDictionary() const {
    return jsonSerializedDictionary_;
  }
  // The members of the last write or read that took part, in collection order.
  const std::vector<std::string>& propertyNames() const {
    describeMembers();
    return propertyNames_;
  }
  const std::map<std::string, VISMemberKind>& propertyAttributes() const {
    describeMembers();
    return propertyAttributes_;
  }
  const std::map<std::string, std::string>& propertyClassTypes() const {
    describeMembers();
    return propertyClassTypes_;
  }

 private:
  class Reading;  // the reader's rules, kept with the parser in the source file

  struct Member {
    const VISMemberInfo* info = nullptr;
    std::optional<std::string> classType;
  };

  const std::vector<Member>& collectMembers(const VISSerializable& object);
  // Fills the member descriptions from the last collection, when first asked for.
  void describeMembers() const;
  std::optional<std::string> valueText(const VISSerializable& object, const Member& member) const;
  std::string listText(const VISList& list, const std::optional<std::string>& classType) const;
  std::string layout() const;
  [[nodiscard]] bool readInto(VISSerializable& object, const std::string& text, VISError* error);

  std::shared_ptr<const VISSerializable> object_;
  bool typeNameHandling_ = true;
  std::vector<std::pair<std::string, std::string>> jsonSerializedDictionary_;
  std::vector<Member> members_;
  mutable bool membersDescribed_ = true;
  mutable std::vector<std::string> propertyNames_;
  mutable std::map<std::string, VISMemberKind> propertyAttributes_;
  mutable std::map<std::string, std::string> propertyClassTypes_;
};
