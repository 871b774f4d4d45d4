// The approved-servers file (the user's or an administrator's) and the origin of a login's URL:
// what the file lists decides which servers get the session.
#include <cstdint>
#include <string>

#include "fuzz/VISFuzzCheck.h"
#include "server/VISApprovedServers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = visFuzzText(data, size);
  VISApprovedServers::Parsed parsed = VISApprovedServers::parse(text);
  for (const std::string& origin : parsed.origins) {
    // A listed origin is an origin: reading it as a URL gives it back unchanged.
    auto again = VISApprovedServers::originOf(origin);
    VIS_FUZZ_CHECK(again && *again == origin, "a listed origin is its own origin");
  }
  if (auto origin = VISApprovedServers::originOf(text)) {
    VIS_FUZZ_CHECK(VISApprovedServers::originOf(*origin) == origin, "an origin's origin is itself");
  }
  return 0;
}
