#include "app/VISOrviaBaseModelForURIAndNetworkInfo.h"

#include <ctime>
#include <iomanip>
#include <locale>
#include <sstream>

VISOrviaBaseModelForURIAndNetworkInfo::VISOrviaBaseModelForURIAndNetworkInfo()
    : lastReceivedDate_(currentDateText()) {}

std::string VISOrviaBaseModelForURIAndNetworkInfo::currentDateText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The user's locale is built once: building it reads the locale data anew each time, and
  // the reports of many threads came in at once.
  static const std::locale userLocale = [] {
    try {
      return std::locale("");
    } catch (const std::exception&) {
      // An unknown LANG leaves the classic format.
      return std::locale::classic();
    }
  }();
  std::ostringstream text;
  text.imbue(userLocale);
  text << std::put_time(&local, "%x %H:%M");
  return text.str();
}
