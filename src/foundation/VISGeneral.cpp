#include "foundation/VISGeneral.h"

std::string VISGeneral::boolString(bool value) {
  return value ? "True" : "False";
}
