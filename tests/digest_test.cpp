// Digests of a run (--digests) and their comparison, which the demo corpus
// check rests on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "hosts/common/exit_codes.h"
#include "hosts/common/output/digest.h"
#include "test_support.h"

namespace {

// Pins the hash to fixed numbers, so that a change to it shows here and not only as digests that
// stop matching. The empty text gives the starting value, as no byte is mixed in.
TEST(Digest, IsFnv1a64)
{
    // The published test values of FNV-1a 64.
    const std::pair<std::string, uint64_t> cases[] = {
        {"", 0xcbf29ce484222325ull},
        {"a", 0xaf63dc4c8601ec8cull},
        {"foobar", 0x85944171f73967e8ull},
    };
    for (const auto& [text, digest] : cases) {
        EXPECT_EQ(Fnv1a64(reinterpret_cast<const uint8_t*>(text.data()), text.size()), digest) << text;
    }
}

// The run is cut off at frame 250 with a checkpoint every 100 frames, so the last frame is no
// multiple of the interval and still has to get a checkpoint of its own.
TEST(Digest, HeadlessRunWritesCheckpointsTheLastFrameAndTheEnd)
{
    const std::string dir = TempDir("digests");
    WriteFile(dir + "/s.txt", "0 key space\n40 mouse 300\n");
    RunResult run = RunGame({"--headless", "--seed", "3", "--script", dir + "/s.txt", "--max-frames", "250",
                             "--digest-every", "100", "--digests", dir + "/d.txt", "--state", dir + "/s.jsonl"});
    EXPECT_EQ(run.exitCode, pc::kExitBreak) << run.err;
    Digests digests;
    std::string error;
    ASSERT_TRUE(ParseDigests(ReadFile(dir + "/d.txt"), digests, error)) << error;
    const std::vector<nlohmann::json> states = ReadStateLines(dir + "/s.jsonl");
    // One state line per frame. This has to be an ASSERT, because the loop below indexes the lines
    // by frame number.
    ASSERT_EQ(states.size(), 250u);

    ASSERT_EQ(digests.checkpoints.size(), 3u);
    const uint32_t frames[] = {100, 200, 250};
    for (size_t i = 0; i < 3; ++i) {
        const DigestCheckpoint& c = digests.checkpoints[i];
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(c.frame, frames[i]);
        // The values are the state line's fields, in the documented order.
        std::array<int32_t, kStateFieldCount> values{};
        // Frames count from 1 and the lines from 0: checkpoint 100 belongs to states[99].
        ASSERT_TRUE(StateValuesFromJson(states[c.frame - 1], values, error)) << error;
        EXPECT_EQ(c.values, std::vector<int32_t>(values.begin(), values.end()));
        EXPECT_EQ(c.state, StateDigest(values));
    }
    EXPECT_NE(digests.checkpoints[0].picture, digests.checkpoints[1].picture) << "the player walked";
    EXPECT_EQ(digests.checkpoints[2].values[0], 290) << "playerX, first of the values";
    // Arrays are flattened into the values, one name per element, so an index into the names is
    // also an index into the values.
    EXPECT_EQ(std::string(kStateFieldNames[11]), "ColumnX[0]");

    // A state line that lacks a field cannot be turned into values.
    nlohmann::json partial = states[0];
    // Leaves ColumnX with elements 0 to 5, so the lookup of element 6 is the one that fails, and
    // the message has to name it with its index.
    partial["ColumnX"].erase(6);
    std::array<int32_t, kStateFieldCount> values{};
    EXPECT_FALSE(StateValuesFromJson(partial, values, error));
    EXPECT_EQ(error, "the state has no integer ColumnX[6]");
    // The end line is optional in the parsed digests, so its presence is checked before it is
    // dereferenced.
    ASSERT_TRUE(digests.end);
    EXPECT_EQ(digests.end->frame, 250u);
    EXPECT_EQ(digests.end->exitCode, pc::kExitBreak);
    std::filesystem::remove_all(dir);
}

TEST(Digest, OptionsAreHeadlessAndTheIntervalIsACount)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
        int exitCode;
    };
    // Options that make no sense and an output that cannot be created end with different exit
    // codes. An interval of 0 is refused just as a word is.
    const Case cases[] = {
        {{"--digests", "/tmp/d.txt"}, "--digests needs --headless", kExitBadInput},
        {{"--headless", "--digest-every", "0"}, "--digest-every", kExitBadInput},
        {{"--headless", "--digest-every", "x"}, "--digest-every", kExitBadInput},
        {{"--headless", "--digests", "/nonexistent/d.txt"}, "cannot write /nonexistent/d.txt", kExitOutputFailed},
    };
    for (const auto& [args, message, exitCode] : cases) {
        RunResult r = RunGame(args);
        EXPECT_EQ(r.exitCode, exitCode) << message;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
}

// Value n stands at index n - 1, so a difference in the 4 is one in field 3, mouseX. The leading
// blank lets a case cut out the whole part together with its separator.
const std::string kValues =
    " values 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37"
    " 38 39 40 41 42 43 44 45 46 47";
// Has to stay below kValues, since objects in one file are initialised in the order of their
// definitions. Each digest ends in its own two characters, so that a case can alter a single one
// by a short pattern.
const std::string kExpected =
    "# a comment\n"
    "frame 500 state 00000000000000a1 picture 00000000000000b1 dac 00000000000000c1" + kValues + "\n"
    "frame 777 state 00000000000000a2 picture 00000000000000b2 dac 00000000000000c2\n"
    "end frame 777 exit 0 text 00000000000000d1\n";

// Changes the first occurrence only, in a copy. The pattern must occur: otherwise find gives npos
// and replace throws, so a stale pattern cannot pass as an unchanged text.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    return text.replace(text.find(from), from.size(), to);
}

TEST(Digest, ComparisonNamesTheFirstCheckpointAndWhatDiffers)
{
    // Where both sides have values, a changed field is named with its numbers in place of the word
    // "state"; if the values agree but the digest does not, "state" is what remains to report.
    // Checkpoints are matched by frame number: with 777 renamed to 778, it is the expected 777
    // that is reported missing.
    const std::pair<std::string, std::string> cases[] = {
        {kExpected, ""},
        // Runners may leave out the values and the text screen, and one that
        // keeps no pixels the picture and the DAC: its state is still
        // compared.
        {Replace(Replace(kExpected, kValues, ""), " text 00000000000000d1", ""), ""},
        {Replace(Replace(kExpected, " picture 00000000000000b1 dac 00000000000000c1", ""), " dac 00000000000000c2", ""),
         ""},
        {Replace(Replace(Replace(kExpected, " picture 00000000000000b1 dac 00000000000000c1", ""), "a1 values",
                         "a9 values"),
                 " 2 3 4 ", " 2 3 -4 "),
         "frame 500: mouseX -4 (expected 4)"},
        {Replace(Replace(kExpected, "a1 picture", "a9 picture"), " 2 3 4 ", " 2 3 -4 "),
         "frame 500: mouseX -4 (expected 4)"},
        {Replace(Replace(kExpected, "a1 picture", "a9 picture"), "b1", "b9"),
         "frame 500: state, picture"},
        {Replace(kExpected, "c2", "c9"), "frame 777: dac"},
        {Replace(kExpected, "frame 777 state", "frame 778 state"), "frame 777: no checkpoint in the run"},
        {Replace(kExpected, "exit 0", "exit 255"), "end: after frame 777 exit 255 (expected frame 777 exit 0)"},
        {Replace(kExpected, "end frame 777 exit 0 text 00000000000000d1\n", ""),
         "the run stopped without an end line"},
        {Replace(kExpected, "d1", "d2"), "end: text screen"},
    };
    Digests expected;
    std::string error;
    ASSERT_TRUE(ParseDigests(kExpected, expected, error)) << error;
    for (const auto& [text, difference] : cases) {
        Digests actual;
        ASSERT_TRUE(ParseDigests(text, actual, error)) << error;
        const std::string got = CompareDigests(expected, actual);
        // An empty expectation needs the whole result compared, because the prefix test below
        // would accept any text for it.
        if (difference.empty()) {
            EXPECT_EQ(got, "");
        } else {
            EXPECT_EQ(got.substr(0, difference.size()), difference) << got;
        }
    }
}

TEST(Digest, MalformedFilesAreRefusedWithTheLine)
{
    const std::pair<std::string, std::string> cases[] = {
        {"frame 5 state 1 picture 2 dac 3\n", "line 1"},
        {"frame 5 state 00000000000000a1 dac\n", "line 1"},
        {"frame 5 state 00000000000000a1 dac 00000000000000c1 picture 00000000000000b1\n", "line 1"},
        {"frame 5 state 00000000000000a1 picture 00000000000000b1 dac 00000000000000c1 values 1 2\n", "line 1"},
        {"\nframe 9 state 00000000000000a1 picture 00000000000000b1 dac 00000000000000c1\n"
         "frame 9 state 00000000000000a1 picture 00000000000000b1 dac 00000000000000c1\n",
         "line 3"},
        {"end frame 1 exit 0\nend frame 1 exit 0\n", "line 2"},
        {"end frame x exit 0\n", "line 1"},
        {"nonsense\n", "line 1"},
    };
    for (const auto& [text, message] : cases) {
        Digests digests;
        std::string error;
        EXPECT_FALSE(ParseDigests(text, digests, error)) << text;
        EXPECT_EQ(error.substr(0, message.size()), message) << error;
    }
}

// The corpus check from outside: a demo whose pinned digests do not match
// what the build does fails, naming the demo, the checkpoint and the field.
TEST(DemoCheck, AMismatchNamesTheDemoTheCheckpointAndTheField)
{
    const std::string dir = TempDir("demo_check");
    const std::string script = "seed 5\n0 key space\n300 mouse 250\n1200 key esc\n";
    WriteFile(dir + "/walk.script", script);
    // Pins what this build does now. The digests lie next to the script under the same base name,
    // since the check below is given the script's path alone.
    RunResult pinned = RunGame({"--headless", "--script", dir + "/walk.script", "--digests", dir + "/walk.digests"});
    ASSERT_EQ(pinned.exitCode, pc::kExitNormal) << pinned.err;

    // Runs the check script and gives its exit code and its output, both streams together.
    // std::system returns a wait status, which has to be unpacked; -1 stands for a shell that did
    // not exit normally.
    auto check = [&] {
        const std::string command = "sh " BRODENHAIM_SOURCE_DIR "/scripts/check_demos.sh " BRODENHAIM_EXE " " + dir +
                                    "/walk.script >" + dir + "/out.txt 2>&1";
        const int status = std::system(command.c_str());
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir + "/out.txt"));
    };
    EXPECT_EQ(check(), std::make_pair(0, std::string("ok walk\n")));

    // The demo changed after it was pinned: the player steps left in frame
    // 1000, the checkpoint.
    WriteFile(dir + "/walk.script", "seed 5\n0 key space\n300 mouse 250\n1000 mouse 240\n1200 key esc\n");
    // Only the script was rewritten, so the new run is held against the digests of the old one.
    const auto [status, out] = check();
    EXPECT_EQ(status, 1);
    const std::string first = out.substr(0, out.find('\n'));
    // rfind from position 0 tests for a prefix. The mouse step to 240 moves the player in the same
    // frame, so both fields differ from the pinned 250; the closing comma shows that more
    // differences follow, of which only the picture is checked.
    EXPECT_EQ(first.rfind("walk: frame 1000: playerX 240 (expected 250), mouseX 240 (expected 250), ", 0), 0u) << out;
    EXPECT_NE(first.find(", picture"), std::string::npos) << out;
    std::filesystem::remove_all(dir);
}

} // namespace
