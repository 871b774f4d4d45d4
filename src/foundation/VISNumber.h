#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The platform's general number type: an integer or a real.
class VISNumber {
 public:
  VISNumber() = default;
  VISNumber(int64_t value) : integer_(value), isInteger_(true) {}
  VISNumber(int value) : integer_(value), isInteger_(true) {}
  VISNumber(long long value) : integer_(static_cast<int64_t>(value)), isInteger_(true) {}
  VISNumber(double value) : real_(value), isInteger_(false) {}

  bool isInteger() const { return isInteger_; }
  // A real is truncated; beyond the 64-bit range it saturates, NaN gives 0.
  int64_t int64Value() const { return isInteger_ ? integer_ : saturated(real_); }
  double doubleValue() const { return isInteger_ ? static_cast<double>(integer_) : real_; }
  // Decimal text: "17", "-3", "2.5".
  std::string text() const;
  // Plain decimal notation only ("17", "-2.5", " 4 " is refused); none when not a number.
  static std::optional<VISNumber> parse(const std::string& text);

  bool operator==(const VISNumber& other) const {
    return isInteger_ && other.isInteger_ ? integer_ == other.integer_
                                          : doubleValue() == other.doubleValue();
  }

 private:
  static int64_t saturated(double value) {
    if (value != value) return 0;
    if (value >= 9223372036854775807.0) return INT64_MAX;
    if (value <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<int64_t>(value);
  }

  int64_t integer_ = 0;
  double real_ = 0;
  bool isInteger_ = true;
};
