#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

// Some platform libraries keep per-process state that a test cannot reset (GIO caches the
// desktop entries and default applications it has read once). Such cases run in a fresh copy
// of the test program: the test starts it with the case's name in kChildCaseVariable and the
// environment the case needs; the copy runs only that case, before any test, and exits with
// its result (0 for success). Failures are described on the child's standard error.
namespace vistest {

constexpr const char* kChildCaseVariable = "VIS_FOUNDATION_CHILD_CASE";

using ChildCase = std::function<int()>;

// Registers a case at static initialisation: `static const bool r = registerChildCase(...)`.
bool registerChildCase(const std::string& name, ChildCase childCase);

struct ChildResult {
  int status = -1;
  std::string standardOutput;
  std::string standardError;
};

// Runs the named case in a copy of this program with the variables added to (or, for an empty
// value, removed from) the environment. `wrapper` is an optional program that starts the copy
// (for example a script that provides a private X server).
ChildResult runChildCase(const std::string& name,
                         const std::map<std::string, std::string>& environment,
                         const std::vector<std::string>& wrapper = {});

}  // namespace vistest
