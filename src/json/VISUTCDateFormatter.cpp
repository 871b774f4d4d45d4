#include "json/VISUTCDateFormatter.h"

#include <charconv>
#include <cstdio>

namespace {

using namespace std::chrono;

// Reads exactly `width` decimal digits at `pos`.
bool readDigits(const std::string& text, size_t pos, size_t width, int* value) {
  if (pos + width > text.size()) return false;
  int result = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    result = result * 10 + (text[i] - '0');
  }
  *value = result;
  return true;
}

bool charAt(const std::string& text, size_t pos, char expected) {
  return pos < text.size() && text[pos] == expected;
}

// "Z", "+hh:mm" or "-hh:mm" (also without the colon) at `pos`, through to the end of the text.
std::optional<minutes> readZone(const std::string& text, size_t pos) {
  if (pos + 1 == text.size() && text[pos] == 'Z') return minutes(0);
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
  int hours = 0, mins = 0;
  if (!readDigits(text, pos + 1, 2, &hours)) return std::nullopt;
  size_t minutePos = charAt(text, pos + 3, ':') ? pos + 4 : pos + 3;
  if (!readDigits(text, minutePos, 2, &mins) || minutePos + 2 != text.size()) return std::nullopt;
  if (hours > 23 || mins > 59) return std::nullopt;
  minutes offset = hours * 60min + minutes(mins);
  return text[pos] == '-' ? -offset : offset;
}

}  // namespace

std::string VISUTCDateFormatter::stringFromDate(const VISDate& date) const {
  auto secs = floor<seconds>(date);
  auto day = floor<days>(secs);
  year_month_day ymd(day);
  hh_mm_ss time(secs - day);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02lldZ",
                static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()), static_cast<long>(time.hours().count()),
                static_cast<long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()));
  return text;
}

std::optional<VISDate> VISUTCDateFormatter::dateFromString(const std::string& text) const {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  bool shaped = readDigits(text, 0, 4, &y) && charAt(text, 4, '-') && readDigits(text, 5, 2, &mo) &&
                charAt(text, 7, '-') && readDigits(text, 8, 2, &d) && charAt(text, 10, 'T') &&
                readDigits(text, 11, 2, &h) && charAt(text, 13, ':') &&
                readDigits(text, 14, 2, &mi) && charAt(text, 16, ':') &&
                readDigits(text, 17, 2, &s);
  if (!shaped || h > 23 || mi > 59 || s > 59) return std::nullopt;
  year_month_day ymd{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  if (!ymd.ok()) return std::nullopt;
  std::optional<minutes> offset = readZone(text, 19);
  if (!offset) return std::nullopt;
  sys_seconds instant = sys_days(ymd) + hours(h) + minutes(mi) + seconds(s) - *offset;
  // The clock counts finer than seconds and so spans only some centuries around 1970; a date
  // beyond them would wrap around into a wrong one.
  if (instant < floor<seconds>(VISDate::min()) + days(1) ||
      instant > floor<seconds>(VISDate::max()) - days(1)) {
    return std::nullopt;
  }
  return time_point_cast<VISDate::duration>(instant);
}
