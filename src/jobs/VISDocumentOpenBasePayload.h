#pragma once

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "foundation/VISLogging.h"
#include "jobs/VISDocumentPayloads.h"
#include "jobs/VISSignaturePayload.h"

// The base of the five document-open payloads. `accessType` is the JSON face of
// `documentAccessType`; the opener is set by each concrete class and never travels in JSON.
class VISDocumentOpenBasePayload : public VISSignaturePayload, public VISDocumentPayloads {
 public:
  VISDocumentOpenBasePayload() = default;

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;

  [[nodiscard]] bool validate(VISError* error = nullptr) const override;

  std::optional<std::string> source() const { return source_; }
  void setSource(const std::optional<std::string>& value) { source_ = value; }
  VISNumber accessType() const { return VISNumber(static_cast<int64_t>(documentAccessType_)); }
  void setAccessType(const std::optional<VISNumber>& value);

  std::map<std::string, std::string> createAutomationManagerQueryDictionary() const override;
  virtual VISLogEntries createLogDictionary() const;
  std::shared_ptr<VISDocumentOpeners> documentOpener() const override { return documentOpener_; }
  void setDocumentOpener(std::shared_ptr<VISDocumentOpeners> opener) override {
    documentOpener_ = std::move(opener);
  }
  // A job lowers its own request to viewing while other jobs' duplicate checks read it.
  long documentAccessType() const override { return documentAccessType_.load(); }
  void setDocumentAccessType(long value) override { documentAccessType_.store(value); }

  // Same class, same access type and equal identifying fields.
  virtual bool isEqual(const VISDocumentOpenBasePayload& other) const;
  virtual std::size_t hash() const;

 protected:
  // Compares the identifying fields of two payloads of the same class.
  virtual bool identifyingFieldsEqual(const VISDocumentOpenBasePayload& other) const;
  virtual std::size_t identifyingFieldsHash() const { return 0; }
  // Text of the access type as the text forms and log dictionaries show it.
  std::string accessTypeText() const;

 private:
  std::optional<std::string> source_;
  std::atomic<long> documentAccessType_{VISDocumentUnknownAccess};
  std::shared_ptr<VISDocumentOpeners> documentOpener_;
};
