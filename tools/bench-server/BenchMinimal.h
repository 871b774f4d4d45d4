#pragma once

#include <string>

namespace bench {

// The reference server, run as a child program: a minimal cpp-httplib program (TCP_NODELAY,
// keep-alive) that answers GET and POST with the bytes the agent answered, kept in `folder` as
// get.txt and post.txt (header lines, an empty line, the body), over HTTP and over HTTPS with
// the agent's identity. Prints "READY <http port> <https port>".
int runMinimal(const std::string& folder);

}  // namespace bench
