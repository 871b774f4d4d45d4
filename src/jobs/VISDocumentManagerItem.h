#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "foundation/VISNumber.h"
#include "json/VISSerializable.h"

class VISDocumentManagerNotifications;

// Tracking states of a document window.
enum : long {
  VISDocumentStateUnknown = 0,
  VISDocumentStatePending = 1,
  VISDocumentStateTracking = 2,
  VISDocumentStateClosed = 3,
  VISDocumentStateTimedOut = 4,
};

// The tracking record of one document opened for editing. Persisted inside the job's state with
// documentState, windowTitle, originalTitle, processID and registeredDate (not the owner).
// Its fields are read by the job's thread while the main thread changes them, so every access
// takes the item's own lock.
class VISDocumentManagerItem : public VISSerializable {
 public:
  VISDocumentManagerItem() = default;

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;

  std::optional<std::string> windowTitle() const;
  void setWindowTitle(const std::optional<std::string>& value);
  std::optional<std::string> originalTitle() const;
  void setOriginalTitle(const std::optional<std::string>& value);
  std::optional<VISNumber> processID() const;
  void setProcessID(const std::optional<VISNumber>& value);
  std::optional<VISDate> registeredDate() const;
  void setRegisteredDate(const std::optional<VISDate>& value);
  long state() const;
  void setState(long value);
  VISNumber documentState() const { return VISNumber(static_cast<int64_t>(state())); }
  // Values outside 0...4 store 0 and are kept as refusedDocumentState.
  void setDocumentState(const std::optional<VISNumber>& value);
  // The documentState last set that names no state (not a whole number from 0 to 4), if any:
  // a state file holding one is not read.
  std::optional<VISNumber> refusedDocumentState() const;
  std::shared_ptr<VISDocumentManagerNotifications> owner() const;
  void setOwner(const std::shared_ptr<VISDocumentManagerNotifications>& value);

  std::string stateDescription() const;
  static std::string stateDescriptionFor(long state);

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> windowTitle_;
  std::optional<std::string> originalTitle_;
  std::optional<VISNumber> processID_;
  std::optional<VISDate> registeredDate_;
  long state_ = VISDocumentStateUnknown;
  std::optional<VISNumber> refusedDocumentState_;
  std::weak_ptr<VISDocumentManagerNotifications> owner_;
};
