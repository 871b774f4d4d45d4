#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The reply of a URL event: error number ("errn") and text ("errs") when it could not be handled.
struct VISURLEventReply {
  // A reply that stands for the null descriptor takes no error.
  bool isNullDescriptor = false;
  std::optional<int32_t> errorNumber;
  std::optional<std::string> errorText;
};
