#pragma once

#include <string>

// Base of the support-mode records: the creation time in the user's short date and time style.
class VISOrviaBaseModelForURIAndNetworkInfo {
 public:
  VISOrviaBaseModelForURIAndNetworkInfo();
  virtual ~VISOrviaBaseModelForURIAndNetworkInfo() = default;
  const std::string& lastReceivedDate() const { return lastReceivedDate_; }
  void setLastReceivedDate(const std::string& value) { lastReceivedDate_ = value; }
  // The current time formatted for the user's locale.
  static std::string currentDateText();

 private:
  std::string lastReceivedDate_;
};
