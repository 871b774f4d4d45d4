/*
 * Guards the tracking record of one document with a single mutex, which each accessor takes for
 * just one read or write. State arrives in two ways: setState stores a number as given, while
 * setDocumentState, the setter named in the class info, checks it first and sets aside a value
 * that names no state. Getters hand out copies, and the owner is held only weakly.
 */
#include "jobs/VISDocumentManagerItem.h"

#include "json/VISClassInfoBuilder.h"

// Built once, on the first call. The class info goes through the public getters and setters, so a
// documentState that is read in passes the check in setDocumentState and the lock is taken for
// each member.
const VISClassInfo& VISDocumentManagerItem::staticClassInfo() {
  static const VISClassInfo info =
      VISClassInfoBuilder<VISDocumentManagerItem>("VISDocumentManagerItem")
          .number("documentState", &VISDocumentManagerItem::documentState,
                  &VISDocumentManagerItem::setDocumentState)
          .string("windowTitle", &VISDocumentManagerItem::windowTitle,
                  &VISDocumentManagerItem::setWindowTitle)
          .string("originalTitle", &VISDocumentManagerItem::originalTitle,
                  &VISDocumentManagerItem::setOriginalTitle)
          .number("processID", &VISDocumentManagerItem::processID,
                  &VISDocumentManagerItem::setProcessID)
          .date("registeredDate", &VISDocumentManagerItem::registeredDate,
                &VISDocumentManagerItem::setRegisteredDate)
          .build();
  return info;
}

bool VISDocumentManagerItem::shouldSerialize(const std::string& member) const {
  return member == "documentState" || member == "windowTitle" || member == "originalTitle" ||
         member == "processID" || member == "registeredDate" || member == "reactivated";
}

// Returns a copy made under the lock, so the caller can go on using it while another thread sets a
// new title.
std::optional<std::string> VISDocumentManagerItem::windowTitle() const {
  std::lock_guard lock(mutex_);
  return windowTitle_;
}

void VISDocumentManagerItem::setWindowTitle(const std::optional<std::string>& value) {
  std::lock_guard lock(mutex_);
  windowTitle_ = value;
}

std::optional<std::string> VISDocumentManagerItem::originalTitle() const {
  std::lock_guard lock(mutex_);
  return originalTitle_;
}

void VISDocumentManagerItem::setOriginalTitle(const std::optional<std::string>& value) {
  std::lock_guard lock(mutex_);
  originalTitle_ = value;
}

std::optional<VISNumber> VISDocumentManagerItem::processID() const {
  std::lock_guard lock(mutex_);
  return processID_;
}

void VISDocumentManagerItem::setProcessID(const std::optional<VISNumber>& value) {
  std::lock_guard lock(mutex_);
  processID_ = value;
}

std::optional<VISDate> VISDocumentManagerItem::registeredDate() const {
  std::lock_guard lock(mutex_);
  return registeredDate_;
}

void VISDocumentManagerItem::setRegisteredDate(const std::optional<VISDate>& value) {
  std::lock_guard lock(mutex_);
  registeredDate_ = value;
}

long VISDocumentManagerItem::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

void VISDocumentManagerItem::setState(long value) {
  std::lock_guard lock(mutex_);
  state_ = value;
}

// Sorts a number into a known state or a refused one: 2 stores state 2 and clears the refusal,
// while 2.5 or 7 stores 0 and is kept as refused. No value at all stores 0 and refuses nothing.
void VISDocumentManagerItem::setDocumentState(const std::optional<VISNumber>& value) {
  long state = VISDocumentStateUnknown;
  bool named = true;
  if (value) {
    double number = value->doubleValue();
    // The range tests come first because converting a double that does not fit in a long is
    // undefined; NaN fails them too. The last test drops fractions: 2.5 is cut to 2, which differs
    // from 2.5.
    named = number >= static_cast<double>(VISDocumentStateUnknown) &&
            number <= static_cast<double>(VISDocumentStateTimedOut) &&
            number == static_cast<double>(static_cast<long>(number));
    if (named) state = static_cast<long>(number);
  }
  std::lock_guard lock(mutex_);
  state_ = state;
  refusedDocumentState_ = named ? std::nullopt : value;
}

std::optional<VISNumber> VISDocumentManagerItem::refusedDocumentState() const {
  std::lock_guard lock(mutex_);
  return refusedDocumentState_;
}

std::shared_ptr<VISDocumentManagerNotifications> VISDocumentManagerItem::owner() const {
  std::lock_guard lock(mutex_);
  // Empty when no owner was set or the owner is already gone, so callers must test the result.
  return owner_.lock();
}

void VISDocumentManagerItem::setOwner(
    const std::shared_ptr<VISDocumentManagerNotifications>& value) {
  std::lock_guard lock(mutex_);
  owner_ = value;
}

std::string VISDocumentManagerItem::stateDescription() const {
  // Must not hold mutex_ here, as state() locks it and a std::mutex cannot be locked twice by one
  // thread.
  return stateDescriptionFor(state());
}

std::string VISDocumentManagerItem::stateDescriptionFor(long state) {
  switch (state) {
    case VISDocumentStatePending:
      return "Pending";
    case VISDocumentStateTracking:
      return "Tracking";
    case VISDocumentStateClosed:
      return "Closed";
    case VISDocumentStateTimedOut:
      return "Timed-out";
    // Takes in 0 as well as numbers outside the enum: 0 gives "Unknown (0)" and 9 gives "Unknown
    // (9)".
    default:
      return "Unknown (" + std::to_string(state) + ")";
  }
}
