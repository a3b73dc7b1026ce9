/*
 * Stamps a line in UTC and writes it to standard error.
 */
#include "server/log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

void LogLine(const std::string& line)
{
    static std::mutex mutex;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    // Taken after the stamp, so waiting threads may log out of time order.
    std::lock_guard lock(mutex);
    std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
}
