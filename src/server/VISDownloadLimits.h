#pragma once

#include <cstddef>

// The bounds of a transfer from an outside address (a CV import's link): how many bytes, how
// long in all, how slow, how many redirects. The Orvia server's own calls have none of these;
// they keep the session's stall rule only.
struct VISDownloadLimits {
  static constexpr const char* kMaxBytesEnvironmentVariable = "ORVIA_AGENT_IMPORT_MAX_BYTES";
  static constexpr const char* kTotalSecondsEnvironmentVariable = "ORVIA_AGENT_DOWNLOAD_SECONDS";
  static constexpr const char* kLowSpeedSecondsEnvironmentVariable =
      "ORVIA_AGENT_LOW_SPEED_SECONDS";

  std::size_t maxBytes = std::size_t{256} * 1024 * 1024;
  long totalSeconds = 600;
  // Less than `lowSpeedBytes` a second over `lowSpeedSeconds` ends the transfer: a server that
  // sends a byte now and then is cut off as well as one that sends nothing.
  long lowSpeedBytes = 1024;
  long lowSpeedSeconds = 30;
  long maxRedirects = 5;

  // The defaults, each replaced by its environment variable when that holds a positive number
  // (tests use small ones).
  static VISDownloadLimits fromEnvironment();
};
