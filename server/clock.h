// The server's clock: milliseconds since 1970 (UTC). Tokens, the daily
// board's date and the rate limits read it here.
//
// Test hook: when BRODENHAIM_SERVER_TEST_CLOCK names a file, the time is the
// number of milliseconds written in it, read again on every call, so a test
// moves time forward by writing the file instead of waiting.
#pragma once

#include <cstdint>
#include <string>

int64_t NowMs();

// "YYYY-MM-DD" of a time, in UTC.
std::string UtcDate(int64_t ms);
