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
  std::ostringstream text;
  try {
    text.imbue(std::locale(""));
  } catch (const std::exception&) {
    // An unknown LANG leaves the classic format.
  }
  text << std::put_time(&local, "%x %H:%M");
  return text.str();
}
