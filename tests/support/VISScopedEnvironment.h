#pragma once

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace vistest {

// Sets (or with nullopt, removes) an environment variable for the life of the object and
// restores the old value afterwards.
class VISScopedEnvironment {
 public:
  VISScopedEnvironment(std::string name, const std::optional<std::string>& value)
      : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) old_ = old;
    apply(value);
  }
  ~VISScopedEnvironment() { apply(old_); }
  VISScopedEnvironment(const VISScopedEnvironment&) = delete;
  VISScopedEnvironment& operator=(const VISScopedEnvironment&) = delete;

 private:
  void apply(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
    // The C library caches the zone; a changed TZ only counts once it is read again.
    if (name_ == "TZ") ::tzset();
  }

  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace vistest
