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
  int64_t int64Value() const { return isInteger_ ? integer_ : static_cast<int64_t>(real_); }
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
  int64_t integer_ = 0;
  double real_ = 0;
  bool isInteger_ = true;
};
