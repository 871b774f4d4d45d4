#include "json/VISJsonSerializer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>

#include "foundation/VISErrors.h"
#include "foundation/VISPointerHelpers.h"
#include "foundation/VISStringHelpers.h"

using Json = nlohmann::json;

namespace {

// Member-level problems are not the caller's concern; they go to the process's system log.
void systemLog(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
}

bool setPlatformError(VISError* error, long code, const std::string& description) {
  VISPointerHelpers::set(error,
                         VISError::make(VISJsonSerializer::kJSONErrorDomain, code, description));
  return true;
}

// The parser's own code and text; a top level that is not an object fails like a type error
// of the parser.
std::optional<Json> parseObject(const std::string& text, VISError* error) {
  try {
    Json parsed = Json::parse(text);
    if (parsed.is_object()) return parsed;
    setPlatformError(error, 302,
                     std::string("[json.exception.type_error.302] type must be object, but is ") +
                         parsed.type_name());
  } catch (const Json::exception& exception) {
    setPlatformError(error, exception.id, exception.what());
  }
  return std::nullopt;
}

std::string numberText(const VISNumber& number) {
  if (number.isInteger()) return std::to_string(number.int64Value());
  double value = number.doubleValue();
  // JSON has no text for these.
  if (!std::isfinite(value)) return "null";
  // Negative zero would be written "-0", which reads back as the integer 0: one number, one text.
  if (value == 0) return "0";
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Plain decimal notation: optional sign, digits, optional fraction and exponent. No blanks,
// no hexadecimal, no "inf" or "nan".
std::optional<VISNumber> parseDecimal(const std::string& text) {
  std::string_view view(text);
  if (!view.empty() && view.front() == '+') {
    view.remove_prefix(1);
    if (!view.empty() && view.front() == '-') return std::nullopt;
  }
  if (view.empty() || view.front() == '+') return std::nullopt;
  size_t firstDigit = view.front() == '-' ? 1 : 0;
  if (firstDigit >= view.size() ||
      (!std::isdigit(static_cast<unsigned char>(view[firstDigit])) && view[firstDigit] != '.')) {
    return std::nullopt;
  }
  const char* begin = view.data();
  const char* end = begin + view.size();
  int64_t integer = 0;
  auto intResult = std::from_chars(begin, end, integer);
  if (intResult.ec == std::errc() && intResult.ptr == end) return VISNumber(integer);
  double real = 0;
  auto realResult = std::from_chars(begin, end, real, std::chars_format::general);
  if (realResult.ec != std::errc() || realResult.ptr != end || !std::isfinite(real)) {
    return std::nullopt;
  }
  return VISNumber(real);
}

std::optional<VISNumber> numberFromJson(const Json& value) {
  if (value.is_boolean()) return VISNumber(value.get<bool>() ? 1 : 0);
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    return VISNumber(value.get<int64_t>());
  }
  if (value.is_number_unsigned()) {
    uint64_t number = value.get<uint64_t>();
    if (number <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      return VISNumber(static_cast<int64_t>(number));
    }
    return VISNumber(static_cast<double>(number));
  }
  if (value.is_number_float()) return VISNumber(value.get<double>());
  return std::nullopt;
}

// A URL reference: no blanks, controls or characters that a URL never carries unencoded.
bool isURLText(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f) return false;
    if (std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool isNull(const Json& value) {
  return value.is_null() || (value.is_string() &&
                             value.get_ref<const std::string&>() == VISJsonSerializer::kNullMarker);
}

}  // namespace

// The reading half, with access to the serializer's member collection.
class VISJsonSerializer::Reading {
 public:
  [[nodiscard]] static bool read(VISJsonSerializer& reader, const Json& object,
                                 const VISClassInfo* targetType, VISSerializableRef* inOut,
                                 VISError* error);
  // Fills `object` in place with its own class as target type.
  [[nodiscard]] static bool populate(VISSerializable& object, const Json& json, VISError* error);

 private:
  static const VISClassInfo* chooseClass(const Json& object, const VISClassInfo* targetType,
                                         VISError* error);
  static std::optional<VISMemberValue> memberValue(const Json& value, const Member& member);
  static std::optional<VISMemberValue> listValue(const Json& value,
                                                 const std::optional<std::string>& classType);
  static std::optional<VISMemberValue> objectValue(const Json& value, const Member& member);
};

VISJsonSerializer::VISJsonSerializer() = default;

VISJsonSerializer::VISJsonSerializer(std::shared_ptr<const VISSerializable> object)
    : object_(std::move(object)) {}

const VISUTCDateFormatter& VISJsonSerializer::UTCDateFormatter() {
  static const VISUTCDateFormatter formatter;
  return formatter;
}

std::string VISJsonSerializer::escapeJSONString(const std::string& text) {
  std::string result;
  result.reserve(text.size() + 8);
  for (char c : text) {
    switch (c) {
      case '\\':
        result += "\\\\";
        break;
      case '"':
        result += "\\\"";
        break;
      case '\b':
        result += "\\b";
        break;
      case '\f':
        result += "\\f";
        break;
      case '\n':
        result += "\\n";
        break;
      case '\r':
        result += "\\r";
        break;
      case '\t':
        result += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          result += escaped;
        } else {
          result += c;
        }
    }
  }
  return result;
}

std::string VISJsonSerializer::quote(const std::string& text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('"');
  quoted.append(text);
  quoted.push_back('"');
  return quoted;
}

const std::vector<VISJsonSerializer::Member>& VISJsonSerializer::collectMembers(
    const VISSerializable& object) {
  members_.clear();
  membersDescribed_ = false;
  for (const VISClassInfo* info = &object.classInfo(); info; info = info->base) {
    if (info != &object.classInfo() && !info->serializable) break;
    for (const VISMemberInfo& declared : info->members) {
      if (declared.kind == VISMemberKind::Other) continue;
      // A member redeclared by a derived class is taken once, as the derived class has it.
      bool seen = std::any_of(members_.begin(), members_.end(), [&](const Member& taken) {
        return taken.info->name == declared.name;
      });
      if (seen || !object.shouldSerialize(declared.name)) continue;
      members_.push_back(Member{&declared, object.classType(declared.name)});
    }
  }
  return members_;
}

void VISJsonSerializer::describeMembers() const {
  if (membersDescribed_) return;
  membersDescribed_ = true;
  propertyNames_.clear();
  propertyAttributes_.clear();
  propertyClassTypes_.clear();
  for (const Member& member : members_) {
    propertyNames_.push_back(member.info->name);
    propertyAttributes_[member.info->name] = member.info->kind;
    if (member.classType) propertyClassTypes_[member.info->name] = *member.classType;
  }
}

bool VISJsonSerializer::serializeInto(std::string* out, VISError* error) {
  if (!object_) return VISErrors::fail(error, VISErrorMissingValue, "Object to serialize was nil");
  jsonSerializedDictionary_.clear();
  if (typeNameHandling_) {
    jsonSerializedDictionary_.emplace_back(kTypeKey, quote(object_->classInfo().name));
  }
  for (const Member& member : collectMembers(*object_)) {
    std::optional<std::string> text = valueText(*object_, member);
    if (text) jsonSerializedDictionary_.emplace_back(member.info->name, std::move(*text));
  }
  VISPointerHelpers::set(out, layout());
  return true;
}

std::optional<std::string> VISJsonSerializer::valueText(const VISSerializable& object,
                                                        const Member& member) const {
  const VISMemberInfo& info = *member.info;
  if (info.kind == VISMemberKind::Boolean) {
    if (!info.getter) return "false";
    VISMemberValue value = info.getter(object);
    auto flag = std::get_if<bool>(&value);
    return flag && *flag ? "true" : "false";
  }
  if (!info.getter) return "null";
  VISMemberValue value = info.getter(object);
  switch (info.kind) {
    case VISMemberKind::String:
    case VISMemberKind::URL:
      if (auto text = std::get_if<std::string>(&value)) return quote(escapeJSONString(*text));
      break;
    case VISMemberKind::Number:
      if (auto number = std::get_if<VISNumber>(&value)) return numberText(*number);
      break;
    case VISMemberKind::Date:
      if (auto date = std::get_if<VISDate>(&value)) {
        return quote(escapeJSONString(UTCDateFormatter().stringFromDate(*date)));
      }
      break;
    case VISMemberKind::List:
    case VISMemberKind::MutableList:
      if (auto list = std::get_if<VISList>(&value)) return listText(*list, member.classType);
      break;
    case VISMemberKind::Object:
      if (auto ref = std::get_if<VISSerializableRef>(&value); ref && *ref) {
        if (!(*ref)->classInfo().serializable) return std::nullopt;
        // Nested objects always carry `$type`, so that a reader can rebuild derived classes.
        // A nested object that cannot be written stands as an empty text.
        std::string text;
        (void)VISJsonSerializer(*ref).serializeInto(&text);
        return text;
      }
      break;
    default:
      break;
  }
  return "null";
}

std::string VISJsonSerializer::listText(const VISList& list,
                                        const std::optional<std::string>& classType) const {
  std::vector<std::string> texts;
  for (const VISListElement& element : list) {
    if (classType == VISClassInfo::kStringClass) {
      if (auto text = std::get_if<std::string>(&element)) {
        texts.push_back(quote(escapeJSONString(*text)));
      }
    } else if (classType == VISClassInfo::kNumberClass) {
      if (auto number = std::get_if<VISNumber>(&element)) texts.push_back(numberText(*number));
    } else if (auto ref = std::get_if<VISSerializableRef>(&element);
               ref && *ref && (*ref)->classInfo().serializable) {
      VISJsonSerializer writer(*ref);
      writer.setTypeNameHandling(typeNameHandling_);
      std::string text;
      (void)writer.serializeInto(&text);
      texts.push_back(text);
    }
  }
  std::string result = "[";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (i) result += ", ";
    result += texts[i];
  }
  result += ']';
  return result;
}

std::string VISJsonSerializer::layout() const {
  size_t size = 4;
  for (const auto& [name, value] : jsonSerializedDictionary_)
    size += name.size() + value.size() + 8;
  std::string text;
  text.reserve(size);
  text += "{\n";
  bool first = true;
  for (const auto& [name, value] : jsonSerializedDictionary_) {
    if (!first) text += ",\n";
    first = false;
    text += "\t\"";
    text += name;
    text += "\" : ";
    text += value;
  }
  text += "\n}";
  return text;
}

std::string VISJsonSerializer::jsonText(const VISSerializable& object, bool typeNameHandling) {
  // A non-owning reference: the writer lives only for this call.
  VISJsonSerializer writer(
      std::shared_ptr<const VISSerializable>(std::shared_ptr<const VISSerializable>(), &object));
  writer.setTypeNameHandling(typeNameHandling);
  std::string text;
  (void)writer.serializeInto(&text);
  return text;
}

bool VISJsonSerializer::deserialize(const std::string* text, const VISClassInfo& targetType,
                                    VISSerializableRef* inOut, VISError* error) {
  if (!text) return VISErrors::fail(error, VISErrorMissingValue, "The JSON string is nil");
  std::optional<Json> parsed = parseObject(*text, error);
  if (!parsed) return false;
  return Reading::read(*this, *parsed, &targetType, inOut, error);
}

VISJsonSerializer::Document::Document(Json root) : root_(std::make_unique<Json>(std::move(root))) {}

VISJsonSerializer::Document::~Document() = default;

std::shared_ptr<const VISJsonSerializer::Document> VISJsonSerializer::parse(const std::string& text,
                                                                            VISError* error) {
  std::optional<Json> parsed = parseObject(text, error);
  if (!parsed) return nullptr;
  return std::make_shared<const Document>(std::move(*parsed));
}

bool VISJsonSerializer::deserialize(const Document& document, const VISClassInfo& targetType,
                                    VISSerializableRef* inOut, VISError* error) {
  return Reading::read(*this, *document.root_, &targetType, inOut, error);
}

const VISClassInfo* VISJsonSerializer::Reading::chooseClass(const Json& object,
                                                            const VISClassInfo* targetType,
                                                            VISError* error) {
  auto type = object.find(kTypeKey);
  if (type == object.end()) {
    if (!targetType)
      VISErrors::setError(error, VISErrorPlatformFailure, "The JSON $type class is unknown");
    return targetType;
  }
  const VISClassInfo* chosen = nullptr;
  if (type->is_string()) {
    const std::string& name = type->get_ref<const std::string&>();
    chosen = VISClassRegistry::shared().find(name);
    if (!chosen && targetType && targetType->name == name) chosen = targetType;
  }
  if (!chosen)
    VISErrors::setError(error, VISErrorPlatformFailure, "The JSON $type class is unknown");
  return chosen;
}

bool VISJsonSerializer::Reading::read(VISJsonSerializer& reader, const Json& json,
                                      const VISClassInfo* targetType, VISSerializableRef* inOut,
                                      VISError* error) {
  const VISClassInfo* chosen = chooseClass(json, targetType, error);
  if (!chosen) return false;
  VISSerializableRef made;
  VISSerializableRef& object = inOut ? *inOut : made;
  if (!object && chosen->serializable) {
    if (!chosen->factory) {
      return VISErrors::fail(error, VISErrorMissingValue, "The JSON $type class cannot be created");
    }
    object = chosen->factory();
  }
  if (!object || !object->classInfo().serializable) {
    return VISErrors::fail(error, VISErrorPlatformFailure,
                           "The JSON $type class does not conform to the VISSerializable protocol");
  }
  if (targetType && !chosen->isOrDerivesFrom(targetType->name)) {
    return VISErrors::fail(error, VISErrorPlatformFailure,
                           "The JSON $type is not compatible with the target type");
  }
  for (const Member& member : reader.collectMembers(*object)) {
    auto found = json.find(member.info->name);
    if (found == json.end() || member.info->kind == VISMemberKind::List) continue;
    if (!member.info->setter) {
      systemLog("The setter method for property: " + member.info->name + " does not exist");
      continue;
    }
    std::optional<VISMemberValue> value = memberValue(*found, member);
    if (value) member.info->setter(*object, *value);
  }
  object->onDeserialized();
  return true;
}

std::optional<VISMemberValue> VISJsonSerializer::Reading::memberValue(const Json& value,
                                                                      const Member& member) {
  VISMemberKind kind = member.info->kind;
  if (isNull(value)) {
    if (kind == VISMemberKind::Boolean) return VISMemberValue(false);
    return VISMemberValue(std::monostate{});
  }
  switch (kind) {
    case VISMemberKind::Boolean:
      if (value.is_boolean()) return VISMemberValue(value.get<bool>());
      if (value.is_number() && (value == 1 || value == 0)) return VISMemberValue(value == 1);
      if (value.is_string()) {
        std::string text = VISStringHelpers::toLower(value.get<std::string>());
        if (text == "true" || text == "false") return VISMemberValue(text == "true");
      }
      return std::nullopt;
    case VISMemberKind::String:
      if (value.is_string()) return VISMemberValue(value.get<std::string>());
      return std::nullopt;
    case VISMemberKind::Number: {
      std::optional<VISNumber> number =
          value.is_string() ? parseDecimal(value.get<std::string>()) : numberFromJson(value);
      if (number) return VISMemberValue(*number);
      return std::nullopt;
    }
    case VISMemberKind::Date:
      if (value.is_string()) {
        if (auto date = UTCDateFormatter().dateFromString(value.get<std::string>())) {
          return VISMemberValue(*date);
        }
      }
      return std::nullopt;
    case VISMemberKind::URL:
      if (value.is_string() && isURLText(value.get<std::string>())) {
        return VISMemberValue(value.get<std::string>());
      }
      return std::nullopt;
    case VISMemberKind::MutableList:
      if (value.is_array() && member.classType) return listValue(value, member.classType);
      return std::nullopt;
    case VISMemberKind::Object:
      if (value.is_object()) return objectValue(value, member);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// One element that cannot be read fails the whole list.
std::optional<VISMemberValue> VISJsonSerializer::Reading::listValue(
    const Json& array, const std::optional<std::string>& classType) {
  const VISClassInfo* elementClass = nullptr;
  bool strings = classType == VISClassInfo::kStringClass;
  bool numbers = classType == VISClassInfo::kNumberClass;
  if (!strings && !numbers) {
    elementClass = VISClassRegistry::shared().find(*classType);
    if (!elementClass || !elementClass->serializable || !elementClass->factory) return std::nullopt;
  }
  VISList list;
  for (const Json& element : array) {
    if (element.is_null()) continue;
    if (strings) {
      if (!element.is_string()) return std::nullopt;
      list.emplace_back(element.get<std::string>());
    } else if (numbers) {
      std::optional<VISNumber> number = numberFromJson(element);
      if (!number) return std::nullopt;
      list.emplace_back(*number);
    } else {
      VISSerializableRef object = elementClass->factory();
      if (!element.is_object() || !object || !populate(*object, element, nullptr)) {
        return std::nullopt;
      }
      list.emplace_back(object);
    }
  }
  return VISMemberValue(std::move(list));
}

std::optional<VISMemberValue> VISJsonSerializer::Reading::objectValue(const Json& json,
                                                                      const Member& member) {
  const VISClassInfo* targetType = nullptr;
  if (member.classType) {
    targetType = VISClassRegistry::shared().find(*member.classType);
  } else if (member.info->declaredClass) {
    targetType = &member.info->declaredClass();
  }
  VISError error;
  VISSerializableRef object;
  VISJsonSerializer reader;
  if (member.classType && !targetType) {
    VISErrors::setError(&error, VISErrorPlatformFailure, "The JSON $type class is unknown");
  } else if (read(reader, json, targetType, &object, &error)) {
    return VISMemberValue(object);
  }
  systemLog("** Deserialize warning: " + error.description);
  return std::nullopt;
}

bool VISJsonSerializer::Reading::populate(VISSerializable& object, const Json& json,
                                          VISError* error) {
  // A non-owning reference: the object is the caller's and is filled in place.
  VISSerializableRef inOut(VISSerializableRef(), &object);
  VISJsonSerializer reader;
  return read(reader, json, &object.classInfo(), &inOut, error);
}

bool VISJsonSerializer::populateObject(const VISSerializableRef& object,
                                       const std::optional<std::string>& text, VISError* error) {
  if (!object)
    return VISErrors::fail(error, VISErrorMissingValue, "The object to serialize is nil");
  return populateObject(*object, text, error);
}

bool VISJsonSerializer::populateObject(VISSerializable& object,
                                       const std::optional<std::string>& text, VISError* error) {
  if (!text) return VISErrors::fail(error, VISErrorMissingValue, "The JSON string is nil");
  std::optional<Json> parsed = parseObject(*text, error);
  if (!parsed) return false;
  return Reading::populate(object, *parsed, error);
}

bool VISJsonSerializer::extractJSON(const std::optional<std::string>& text, std::string* value,
                                    const std::string& key, VISError* error) {
  if (!text || text->empty() || key.empty()) {
    return VISErrors::fail(error, VISErrorMissingValue,
                           "The JSON string and key should not be nil");
  }
  Json parsed;
  try {
    parsed = Json::parse(*text);
  } catch (const Json::exception& exception) {
    return !setPlatformError(error, exception.id, exception.what());
  }
  auto found = parsed.is_object() ? parsed.find(key) : parsed.end();
  if (!parsed.is_object() || found == parsed.end()) {
    return VISErrors::fail(error, VISErrorNotFound, "The key was not found in the JSON data");
  }
  if (!found->is_object() && !found->is_array()) {
    return !setPlatformError(
        error, 302,
        std::string("[json.exception.type_error.302] type must be object or array, but is ") +
            found->type_name());
  }
  try {
    VISPointerHelpers::set(value, found->dump(4));
  } catch (const Json::exception& exception) {
    return !setPlatformError(error, exception.id, exception.what());
  }
  return true;
}
