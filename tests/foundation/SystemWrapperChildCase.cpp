#include "SystemWrapperChildCase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "foundation/VISProcessLauncher.h"

namespace vistest {
namespace {

std::map<std::string, ChildCase>& registry() {
  static std::map<std::string, ChildCase> cases;
  return cases;
}

// Runs before the first test, after every case of every file has registered.
class ChildCaseEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    const char* name = std::getenv(kChildCaseVariable);
    if (!name) return;
    auto found = registry().find(name);
    int status = 2;
    if (found == registry().end()) {
      std::fprintf(stderr, "unknown child case %s\n", name);
    } else {
      try {
        status = found->second();
      } catch (const std::exception& exception) {
        std::fprintf(stderr, "child case %s threw: %s\n", name, exception.what());
      }
    }
    std::fflush(nullptr);
    _exit(status);
  }
};

[[maybe_unused]] const testing::Environment* const kEnvironment =
    testing::AddGlobalTestEnvironment(new ChildCaseEnvironment);

}  // namespace

bool registerChildCase(const std::string& name, ChildCase childCase) {
  registry()[name] = std::move(childCase);
  return true;
}

ChildResult runChildCase(const std::string& name,
                         const std::map<std::string, std::string>& environment,
                         const std::vector<std::string>& wrapper) {
  // env(1) sets the child's environment from an argument list, so the test process's own
  // environment stays as it is.
  std::vector<std::string> arguments = {"-u", kChildCaseVariable};
  for (const auto& [key, value] : environment) {
    if (value.empty()) {
      arguments.insert(arguments.end(), {"-u", key});
    }
  }
  for (const auto& [key, value] : environment) {
    if (!value.empty()) arguments.push_back(key + "=" + value);
  }
  arguments.push_back(std::string(kChildCaseVariable) + "=" + name);
  arguments.insert(arguments.end(), wrapper.begin(), wrapper.end());
  arguments.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
  // Only one cheap test needs to match: the case runs and exits before it.
  arguments.push_back(
      "--gtest_filter=" +
      std::string(testing::UnitTest::GetInstance()->current_test_info()->test_suite_name()) + "." +
      testing::UnitTest::GetInstance()->current_test_info()->name());

  const VISProcessLauncher::Result run = VISProcessLauncher::run("/usr/bin/env", arguments);
  ChildResult result;
  result.status = run.started ? run.status : -1;
  result.standardOutput = run.standardOutput;
  result.standardError = run.started ? run.standardError : run.failureReason;
  return result;
}

}  // namespace vistest
