#include <gtest/gtest.h>

#include "foundation/VISSecretMasking.h"

namespace {

TEST(SecretMasking, SessionIdShowsAtMostFourCharacters) {
  struct Case {
    const char* id;
    const char* masked;
  };
  for (const Case& c :
       {Case{"", ""}, Case{"ABCDEFGHIJKLMNOP", "ABCD****"}, Case{"QUJDREVGR0hJSktM", "QUJD****"},
        Case{"abc", "****"}, Case{"ABCDEFGH", "****"}}) {
    std::string masked = VISSecretMasking::maskSessionId(c.id);
    EXPECT_EQ(masked, c.masked) << c.id;
  }
}

TEST(SecretMasking, URIKeepsEverythingButSessionIdValues) {
  struct Case {
    const char* uri;
    const char* masked;
  };
  for (const Case& c : {
           Case{"varnorvia://Command/AM/Login?SessionId=ABCDEFGHIJKLMNOP&userId=5",
                "varnorvia://Command/AM/Login?SessionId=ABCD****&userId=5"},
           Case{"x://h/p?a=1&SESSIONID=ABCDEFGHIJKLMNOP&sessionid=QRSTUVWXYZ123456#frag",
                "x://h/p?a=1&SESSIONID=ABCD****&sessionid=QRST****#frag"},
           Case{"x://h/p?mysessionid=ABCDEFGHIJKLMNOP&b", "x://h/p?mysessionid=ABCDEFGHIJKLMNOP&b"},
           Case{"x://h/p?sessionid=&a=%20", "x://h/p?sessionid=&a=%20"},
           Case{"x://h/p", "x://h/p"},
           Case{"x://h/p?", "x://h/p?"},
           Case{"x://h/p?&&sessionId=ABCDEFGHIJKLMNOP&&", "x://h/p?&&sessionId=ABCD****&&"},
       }) {
    EXPECT_EQ(VISSecretMasking::maskSessionIdInURI(c.uri), c.masked) << c.uri;
  }
}

}  // namespace
