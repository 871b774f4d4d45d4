#pragma once

#include <chrono>
#include <string>

#include "JsonTestClasses.h"
#include "json/VISJsonSerializer.h"

namespace vistest {

// 2026-03-05T13:07:09.750Z
inline VISDate sampleDate() {
  using namespace std::chrono;
  return sys_days{year(2026) / 3 / 5} + hours(13) + minutes(7) + seconds(9) + milliseconds(750);
}

// The text a nested note gives, with `$type` as nested objects always have it.
inline std::string noteText(const std::string& value, bool typeName = true) {
  return std::string("{\n") + (typeName ? "\t\"$type\" : \"VISTestNote\",\n" : "") +
         "\t\"text\" : " + value + "\n}";
}

inline std::shared_ptr<VISTestNote> makeNote(std::optional<std::string> text) {
  auto note = std::make_shared<VISTestNote>();
  note->text = std::move(text);
  return note;
}

// The value text the writer gives for one member, or "<absent>" when it is left out.
inline std::string memberText(const VISSerializable& object, const std::string& member) {
  VISJsonSerializer writer(
      std::shared_ptr<const VISSerializable>(std::shared_ptr<const VISSerializable>(), &object));
  std::string text;
  (void)writer.serializeInto(&text);
  for (const auto& [name, value] : writer.jsonSerializedDictionary()) {
    if (name == member) return value;
  }
  return "<absent>";
}

}  // namespace vistest
