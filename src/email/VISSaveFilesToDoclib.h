#pragma once

#include <memory>
#include <string>
#include <vector>

#include "email/VISOneShotJob.h"

class VISLoadedResource;
class VISSaveFilesToDoclibPayload;
class VISUriDocumentUploadResponseInfo;

// The CV import: reads local files and fetches internet addresses, creates a library document
// owned by the session's user for each, and sends the server one summary of the results.
class VISSaveFilesToDoclib : public VISOneShotJob {
 public:
  using Results = std::vector<std::shared_ptr<VISUriDocumentUploadResponseInfo>>;

  VISSaveFilesToDoclib(std::shared_ptr<VISSaveFilesToDoclibPayload> payload,
                       std::shared_ptr<VISWebServiceIdentifier> identifier,
                       const VISJobContext& context);

  static const VISClassInfo& staticClassInfo();
  const VISClassInfo& classInfo() const override { return staticClassInfo(); }

  std::shared_ptr<VISSignaturePayload> payload() const override;

  Results processItems();
  std::shared_ptr<VISUriDocumentUploadResponseInfo> processItem(const std::string& text);
  [[nodiscard]] bool retrieveFromDisk(std::shared_ptr<VISLoadedResource>* resource,
                                      const std::string& url, VISError* error);
  [[nodiscard]] bool retrieveFromInternet(std::shared_ptr<VISLoadedResource>* resource,
                                          const std::string& url, VISError* error);
  [[nodiscard]] bool sendFinalResponse(const Results& results, VISError* error);
  static bool itemsContainErrors(const Results& results);
  // The size for people to read ("1.2 kB"), as the desktop writes file sizes.
  static std::string formattedSize(std::size_t bytes);

 protected:
  void run() override;

 private:
  std::shared_ptr<VISSaveFilesToDoclibPayload> payload_;
};
