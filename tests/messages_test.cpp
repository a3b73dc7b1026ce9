// Error messages about what came from outside stay one short line: a word
// is quoted with its control bytes escaped and cut when it is long, so a
// value holding a newline cannot make a second line of the message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hosts/common/exit_codes.h"
#include "hosts/common/command_line/excerpt.h"
#include "test_support.h"

namespace {

TEST(Messages, WordsAreShownOnOneShortLine)
{
    struct Case {
        std::string word;
        std::string shown;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"", ""},
        {"1\n2", "1\\x0A2"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\r\t\x1B\x7F", "\\x0D\\x09\\x1B\\x7F"},
        {"\xC3\xA9", "\xC3\xA9"}, // bytes of a UTF-8 character stay
        {std::string(40, 'x'), std::string(40, 'x')},
        {std::string(10000000, 'y'), std::string(40, 'y') + "..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Excerpt(c.word), c.shown);
    }
}

TEST(Messages, TheProgramReportsBadWordsOnOneLine)
{
    const std::string dir = TempDir("messages");
    WriteFile(dir + "/key.txt", "0 key space\n1 key a\x01" "b\n");
    WriteFile(dir + "/long.txt", "0 key " + std::string(1000000, 'k') + "\n");
    WriteFile(dir + "/sec\x1B.conf", "# mine\n[\x1B[31m]\n");
    struct Case {
        std::vector<std::string> args;
        std::string excerpt;
    };
    const Case cases[] = {
        {{"--seed", "1\n2"}, "--seed: '1\\x0A2'"},
        {{"--scale", "3\nbrodenhaim: fine"}, "--scale: '3\\x0Abrodenhaim: fine'"},
        {{"--nope\n"}, "unknown option '--nope\\x0A'"},
        {{"--headless", "--script", dir + "/key.txt"}, "line 2: unknown key 'a\\x01b'"},
        {{"--headless", "--script", dir + "/long.txt"}, "unknown key '" + std::string(40, 'k') + "...'"},
        {{"--config", dir + "/no\nsuch\x1B[2J.conf"}, "cannot read preferences " + dir + "/no\\x0Asuch\\x1B[2J.conf"},
        {{"--config", dir + "/sec\x1B.conf"}, "sec\\x1B.conf:2: sections are not used ([\\x1B[31m])"},
    };
    for (const Case& c : cases) {
        const RunResult run = RunGame(c.args);
        EXPECT_EQ(run.exitCode, kExitBadInput);
        EXPECT_NE(run.err.find(c.excerpt), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_LT(run.err.size(), 300u) << run.err.substr(0, 300);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
