#pragma once

#include <utility>

// Fills optional out-parameters: the value is stored only when the pointer is given.
class VISPointerHelpers {
 public:
  template <class T, class V>
  static void set(T* out, V&& value) {
    if (out) *out = std::forward<V>(value);
  }
};
