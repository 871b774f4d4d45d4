#pragma once

#include <functional>
#include <memory>
#include <string>

class VISWebServiceIdentifier;

// Prints the median round trip of the local web service's static GET and POST GETSYSTEMFONTS
// over HTTP and over HTTPS (one reused keep-alive connection, and a new connection per request),
// with the session check answered by the fake Orvia server at `servletURL`. `identityFor` makes
// a login identity (session "BENCH", domain 7) for a server URL.
using BenchIdentityFactory =
    std::function<std::shared_ptr<VISWebServiceIdentifier>(const std::string& url)>;
int runLocalServiceBench(const BenchIdentityFactory& identityFor, const std::string& servletURL,
                         int count);
