#pragma once

#include <memory>
#include <string>

#include "foundation/VISTypes.h"

class VISOrviaCommunications;

// Downloads a named resource published beside the Automation Manager servlet ("ca.cer",
// "localhost.pfx", the update package) and logs its MD5 and first characters. Failures are
// logged, not returned.
class VISResourceManagers {
 public:
  virtual ~VISResourceManagers() = default;
  virtual bool downloadResource(const std::string& resource,
                                const std::shared_ptr<VISOrviaCommunications>& connection,
                                const VISPath& directory, VISPath* filePath) = 0;
  virtual std::string createChecksumText(const VISPath& file) = 0;
};
