#pragma once

#include <string>

namespace bench {

// The agent's side of the benchmark, run as a child program: a plain and a secure web service
// for one login against the Orvia servlet at `servletURL`, as the agent runs them (its logger,
// its bundle's version). Prints "READY <http port> <https port>", then obeys lines on its
// standard input: "hang" makes every session check wait, "release" lets them go on.
int runAgent(const std::string& servletURL, const std::string& folder);

}  // namespace bench
