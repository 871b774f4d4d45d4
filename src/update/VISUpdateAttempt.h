#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "foundation/VISError.h"
#include "foundation/VISTypes.h"

class VISApplicationWrappers;

// The last update the agent handed to the Installer, kept beside the jobs folder in
// "update-attempt.txt" ("version=", "time=" in seconds since 1970, and "reason=" lines). The
// agent writes it before it starts the Installer; an Installer that cannot install adds its
// reason. An agent that finds the record for the version the server offers, while it runs
// another, knows that the Installer did not install it and does not try it again for a day.
class VISUpdateAttempt {
 public:
  static constexpr const char* kFileName = "update-attempt.txt";
  static constexpr std::chrono::hours kRetryAfter{24};
  // Far above any record; a larger file is not one.
  static constexpr std::size_t kSizeLimit = 4096;

  std::string version;
  std::chrono::system_clock::time_point time;
  std::string reason;

  // <application support>/update-attempt.txt; none without that folder.
  static std::optional<VISPath> file(const std::shared_ptr<VISApplicationWrappers>& application);
  // The record in the file; none when there is none or it is not one.
  static std::optional<VISUpdateAttempt> read(const VISPath& file);
  [[nodiscard]] static bool write(const VISPath& file, const std::string& version,
                                  std::chrono::system_clock::time_point time,
                                  VISError* error = nullptr);
  // Adds the Installer's reason to the record in the file.
  [[nodiscard]] static bool addReason(const VISPath& file, const std::string& reason,
                                      VISError* error = nullptr);
  static void remove(const VISPath& file);

  // Whether the version is not to be tried at `now`.
  bool holdsBack(const std::string& offered, std::chrono::system_clock::time_point now) const;
  std::chrono::system_clock::time_point retryTime() const { return time + kRetryAfter; }
  // "2026-12-31 14:00:00 UTC"
  static std::string printed(std::chrono::system_clock::time_point time);
};
