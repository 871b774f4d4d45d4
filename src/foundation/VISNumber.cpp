#include "foundation/VISNumber.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

std::string VISNumber::text() const {
  if (isInteger_) return std::to_string(integer_);
  if (std::isfinite(real_) && real_ == std::floor(real_) && std::fabs(real_) < 1e15) {
    return std::to_string(static_cast<int64_t>(real_));
  }
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, real_);
  return std::string(buffer, result.ptr);
}

std::optional<VISNumber> VISNumber::parse(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const char* digits = (*begin == '+' || *begin == '-') ? begin + 1 : begin;
  if (digits == end) return std::nullopt;
  bool plainInteger = true;
  for (const char* p = digits; p != end; ++p) {
    if (*p < '0' || *p > '9') plainInteger = false;
  }
  if (plainInteger) {
    int64_t value = 0;
    const char* start = *begin == '+' ? begin + 1 : begin;
    auto result = std::from_chars(start, end, value);
    if (result.ec == std::errc() && result.ptr == end) return VISNumber(value);
  }
  // Plain decimal notation only: digits with one optional point, no exponent, no blanks.
  bool seenPoint = false, seenDigit = false;
  for (const char* p = digits; p != end; ++p) {
    if (*p == '.') {
      if (seenPoint) return std::nullopt;
      seenPoint = true;
    } else if (*p >= '0' && *p <= '9') {
      seenDigit = true;
    } else {
      return std::nullopt;
    }
  }
  if (!seenDigit) return std::nullopt;
  double value = 0;
  const char* start = *begin == '+' ? begin + 1 : begin;
  auto result = std::from_chars(start, end, value, std::chars_format::fixed);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return VISNumber(value);
}
