// The HTTP side: the routes of /api/v1/ and the page's files, with the
// request limits (size, encoding, time, rate) applied before a route runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <httplib.h>

#include "server/boards.h"
#include "server/storage.h"

struct HttpSettings {
    size_t maxBodyBytes = 1u << 20;  // a request body, as sent (no encoding is accepted)
    int readTimeoutMs = 10'000;      // a request that stalls longer is dropped
    unsigned threads = 64;           // requests served at once
    RateLimit submissions;           // per client address, for the POST routes
    bool rateLimited = true;
    // Reverse proxies whose X-Forwarded-For names the client: a request
    // from one of these is limited by the address the proxy appended last.
    std::vector<std::string> trustedProxies;
    std::string siteDir;             // the page's files, "" for none
    std::function<void()> eachRequest; // called as each request comes in (the pruning's clock)
};

// Sets up `server` with every route.
void AddRoutes(httplib::Server& server, Boards& boards, Storage& storage, const HttpSettings& settings);
