#pragma once

#include <memory>
#include <optional>
#include <string>

#include "foundation/VISError.h"

class VISDocumentJob;

// The text of a document job's state file ("data.json") and the job read back from it.
class VISJobPersistence {
 public:
  [[nodiscard]] static bool write(const VISDocumentJob& job, std::string* text,
                                  VISError* error = nullptr);
  // Fails when the text does not read as a document job (another job class included).
  [[nodiscard]] static bool read(const std::optional<std::string>& text,
                                 std::shared_ptr<VISDocumentJob>* job, VISError* error = nullptr);
};
