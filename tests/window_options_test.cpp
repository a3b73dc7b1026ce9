// The window's own options: wrong use is a one-line error and exit code 2
// before anything starts (no window is opened for these).
#include <gtest/gtest.h>

#include <algorithm>

#include "test_support.h"

namespace {

TEST(WindowOptions, MisuseIsAOneLineErrorBeforeAnythingStarts)
{
    const std::string dir = TempDir("window-options");
    WriteFile(dir + "/bad.txt", "seed 1\n0 key space\n5 jump\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--headless", "--record", dir + "/r.txt"}, "--record is for the window, not --headless"},
        {{"--headless", "--frame-log", dir + "/f.jsonl"}, "--frame-log is for the window, not --headless"},
        {{"--record", dir + "/r.txt", "--script", dir + "/bad.txt"}, "--record and --script cannot be used together"},
        {{"--frame-log"}, "option --frame-log needs a value"},
        {{"--script", dir + "/missing.txt"}, "cannot read script " + dir + "/missing.txt"},
        {{"--script", dir + "/bad.txt"}, "line 3: unknown command 'jump'"},
        {{"--script", "/dev/zero"}, "script /dev/zero is larger than 16 MiB"},
        {{"--record", dir + "/no/such/folder/r.txt"}, "cannot write " + dir + "/no/such/folder/r.txt"},
    };
    for (const Case& c : cases) {
        RunResult r = RunGame(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

} // namespace
