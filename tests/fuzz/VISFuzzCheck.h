#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// A property every input must keep; a broken one ends the run like a crash, so that libFuzzer
// keeps the input and the replay test fails on it.
#define VIS_FUZZ_CHECK(condition, what)                                                   \
  do {                                                                                    \
    if (!(condition)) {                                                                   \
      std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", __FILE__, __LINE__, what); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

inline std::string visFuzzText(const unsigned char* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}
