/*
 * Reads the system clock, or a test's file in its place, and formats UTC dates.
 */
#include "server/clock.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>

int64_t NowMs()
{
    // The variable is looked up once per process, its file on every call. Without a readable
    // number there, the system clock answers.
    static const char* testClock = std::getenv("BRODENHAIM_SERVER_TEST_CLOCK");
    if (testClock != nullptr && *testClock != '\0') {
        std::ifstream in(testClock);
        long long ms = 0;
        if (in >> ms) {
            return ms;
        }
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string UtcDate(int64_t ms)
{
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}
