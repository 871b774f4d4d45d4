#pragma once

#include <optional>
#include <string>

#include "foundation/VISError.h"
#include "json/VISSerializable.h"

// A writer/reader of serialisable objects as text.
class VISTextSerializers {
 public:
  virtual ~VISTextSerializers() = default;

  // Writes the serializer's object as text into `out`.
  [[nodiscard]] virtual bool serializeInto(std::string* out, VISError* error = nullptr) = 0;

  // Reads `text` (null: no text) into `*inOut`, or into a new object of the chosen class put
  // there when it holds none. `targetType` is the class the caller expects; the text may name
  // a class derived from it.
  [[nodiscard]] virtual bool deserialize(const std::string* text, const VISClassInfo& targetType,
                                         VISSerializableRef* inOut, VISError* error = nullptr) = 0;

  [[nodiscard]] bool deserialize(const std::optional<std::string>& text,
                                 const VISClassInfo& targetType, VISSerializableRef* inOut,
                                 VISError* error = nullptr) {
    return deserialize(text ? &*text : nullptr, targetType, inOut, error);
  }
};
