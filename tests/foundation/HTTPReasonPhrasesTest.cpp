/*
 * Runs a table of status codes through both spellings of the reason phrase and compares each with
 * the expected text.
 */
#include <gtest/gtest.h>

#include "foundation/VISHTTPReasonPhrases.h"

namespace {

TEST(HTTPReasonPhrases, OwnPhrasesClassPhrasesAndCapitals) {
  struct Case {
    long status;
    const char* lowercase;
    const char* capitalised;
  };
  // Codes such as 403 have a phrase of their own. Others fall back to their hundred, so 299 gives
  // "success", and codes outside 100 to 599, here 99 and 600, give "unknown".
  for (const Case& c :
       {Case{403, "forbidden", "Forbidden"}, Case{200, "no error", "No Error"},
        Case{203, "non-authoritative information", "Non-Authoritative Information"},
        Case{414, "requested URL too long", "Requested URL Too Long"},
        Case{505, "unsupported version", "Unsupported Version"},
        Case{199, "informational", "Informational"}, Case{299, "success", "Success"},
        Case{399, "redirected", "Redirected"}, Case{418, "client error", "Client Error"},
        Case{599, "server error", "Server Error"}, Case{600, "unknown", "Unknown"},
        Case{99, "unknown", "Unknown"}}) {
    EXPECT_EQ(VISHTTPReasonPhrases::lowercase(c.status), c.lowercase) << c.status;
    EXPECT_EQ(VISHTTPReasonPhrases::capitalised(c.status), c.capitalised) << c.status;
  }
}

}  // namespace
