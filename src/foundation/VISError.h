#pragma once

#include <string>

// An error value: domain, code and description. Errors of the agent carry kAgentDomain;
// errors of the platform keep their own domain (for example kPosixDomain with errno).
struct VISError {
  static constexpr const char* kAgentDomain =
      "com.VarnInternationalSoftware.OrviaDesktopAgent.ErrorDomain";
  static constexpr const char* kPosixDomain = "NSPOSIXErrorDomain";

  std::string domain;
  long code = 0;
  std::string description;

  static VISError make(std::string domain, long code, std::string description) {
    return VISError{std::move(domain), code, std::move(description)};
  }
  // A cleared error (setNilError) has no domain.
  bool empty() const { return domain.empty() && code == 0 && description.empty(); }
  bool operator==(const VISError&) const = default;
};
