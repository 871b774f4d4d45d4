#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "jobs/VISOrviaDocuments.h"
#include "json/VISSerializable.h"
#include "server/VISDownloadedFile.h"

// The record of a downloaded document. Persisted with the document job as "URL" (a file URL)
// and "orviaNameWithExtension". Safe to read from one thread while another renames it.
class VISOrviaDocument : public VISOrviaDocuments, public VISSerializable {
 public:
  VISOrviaDocument() = default;
  VISOrviaDocument(const VISPath& url, const std::optional<std::string>& orviaName);
  // The record of a file the server client has just written.
  explicit VISOrviaDocument(const VISDownloadedFile& file)
      : VISOrviaDocument(file.path, file.name) {}

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }
  bool shouldSerialize(const std::string& member) const override;

  std::optional<std::string> orviaNameWithoutExtension() const override;
  std::optional<std::string> orviaNameWithExtension() const override;
  void setOrviaNameWithExtension(const std::optional<std::string>& value) override;
  std::optional<std::string> nameWithoutExtension() const override;
  std::optional<std::string> nameWithExtension() const override;
  VISPath URL() const override;
  void setURL(const VISPath& value) override;

  // Text before the last "." (the whole name without a dot); none for no name.
  static std::optional<std::string> getNameWithoutExtension(const std::optional<std::string>& name);
  // Text after the last "."; none without a dot or a name.
  static std::optional<std::string> getExtension(const std::optional<std::string>& name);

  // "file:///a%20b/c.docx" for "/a b/c.docx"; an empty path gives an empty text.
  static std::string fileURLFromPath(const VISPath& path);
  // Accepts a file URL (percent-encoded) or a plain absolute path; none otherwise.
  static std::optional<VISPath> pathFromFileURL(const std::string& text);

 private:
  mutable std::mutex mutex_;
  VISPath url_;
  std::optional<std::string> orviaNameWithExtension_;
};
