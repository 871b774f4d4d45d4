#pragma once

#include <string>

class VISGeneral {
 public:
  // "True" or "False", as the configuration log writes flags.
  static std::string boolString(bool value);
};
