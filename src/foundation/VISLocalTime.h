#pragma once

#include <time.h>

// The local time of a second, as localtime_r gives it. Log lines and server calls ask for the
// current second many times, so each thread converts a second once for the TZ setting it was
// converted under.
class VISLocalTime {
 public:
  static const struct tm& of(time_t seconds);
};
