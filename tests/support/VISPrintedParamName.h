#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace vistest {

// A readable gtest name for a case of a parameterised suite: the text its PrintTo gives, with
// every run of characters other than letters and digits made one '_' ("empty" when nothing is
// left), and its index at the end so that two cases that print alike stay apart. The name stays
// the same from build to build.
struct VISPrintedParamName {
  static constexpr size_t kLongest = 60;

  template <typename T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    const std::string printed = ::testing::PrintToString(info.param);
    std::string name;
    for (unsigned char c : printed) {
      if (std::isalnum(c)) {
        name += static_cast<char>(c);
      } else if (!name.empty() && name.back() != '_') {
        name += '_';
      }
      if (name.size() >= kLongest) break;
    }
    if (name.empty()) name = "empty";
    if (name.back() != '_') name += '_';
    return name + std::to_string(info.index);
  }
};

}  // namespace vistest
