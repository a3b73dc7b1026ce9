// The headless host's contract: command line, scripts, control protocol,
// outputs and the program's own start and end as seen from outside.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "hosts/common/exit_codes.h"
#include "test_support.h"

namespace {

// Everything is held by value, because the folder the files came from is gone by the time the
// caller sees the run.
struct ScriptRun {
    RunResult result;
    std::vector<nlohmann::json> states;
    std::string text;
};

// Runs a script headless with a fixed seed, keeping the state and text.
ScriptRun RunScript(const std::string& script, std::vector<std::string> extra = {})
{
    std::string dir = TempDir("script");
    WriteFile(dir + "/s.txt", script);
    // The fixed seed makes runs repeat, so a test may count frames exactly. Options in extra come
    // after these.
    std::vector<std::string> args = {"--headless", "--seed", "7", "--script", dir + "/s.txt",
                                     "--state", dir + "/state.jsonl", "--text", dir + "/text.txt"};
    args.insert(args.end(), extra.begin(), extra.end());
    ScriptRun run;
    run.result = RunGame(args);
    // Both outputs must be read before remove_all deletes them.
    run.states = ReadStateLines(dir + "/state.jsonl");
    run.text = ReadFile(dir + "/text.txt");
    std::filesystem::remove_all(dir);
    return run;
}

// Nine rows, each closed by a newline, compared character for character with the text screen; a
// changed space breaks the shutdown test.
const char* const kCredits =
    "BRODENHAIM RAIDER - SWiG TO WiN! v.0.666 BETA!\n"
    "TRUMO '96 32K GAME CONTRIBUTION - THE VELVET RAKERS\n"
    "VRK iS:  TORVAL   - MUSiC/TOOLS\n"
    "         GRiMWOOD - CODE/MUSiC\n"
    "         BOLANT   - GFX/DESiGN\n"
    "         SKOLDiX  - GFX\n"
    "         ZEB      - GFX/3D OBJECTS\n"
    "         WENDARO  - MUSiC/GFX\n"
    "         KOI      - CODE/ANSi ARTiST\n";

TEST(Title, AnyKeyEndsItAndTheFirstFrameReadsWhatIsLeft)
{
    struct Case {
        const char* titleKey;
        int lastKeyOfFrame1;
    };
    // Esc at the title only starts the game; of an extended key the title
    // takes the 0 and the first frame reads the scan code.
    const Case cases[] = {{"esc", 0}, {"space", 0}, {"a", 0}, {"up", 0x48}, {"f1", 0x3B}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.titleKey);
        // Esc at frame 4 ends the run, so there are four states: states[0] belongs to frame 1 and
        // states[3] to the frame that read the Esc.
        ScriptRun run = RunScript(std::string("0 key ") + c.titleKey + "\n4 key esc\n");
        EXPECT_EQ(run.result.exitCode, pc::kExitNormal) << run.result.err;
        ASSERT_EQ(run.states.size(), 4u);
        // A one-code key is used up by the title and leaves 0 for frame 1. "up" sends 0 and then
        // 0x48; the title takes the 0, so frame 1 reports 0x48.
        EXPECT_EQ(run.states[0]["lastKey"], c.lastKeyOfFrame1);
        EXPECT_EQ(run.states[3]["lastKey"], pc::kEscKey);
    }
}

TEST(Title, WaitsUntilAKeyComesHoweverLate)
{
    // No key at frame 0: the title waits and takes the first scheduled key.
    ScriptRun run = RunScript("900 key space\n903 key esc\n");
    EXPECT_EQ(run.result.exitCode, pc::kExitNormal) << run.result.err;
    // Waiting at the title counts no frames. The key scheduled for 900 is taken there, play starts
    // at frame 1, and Esc at 903 gives 903 states.
    EXPECT_EQ(run.states.size(), 903u);
}

TEST(FrameLoop, OnlyTheLastKeyReadInAFrameCounts)
{
    struct Case {
        const char* keys;
        size_t framesRun; // the run ends with Esc at frame 9 otherwise
    };
    // With "esc space" frame 3 reads both keys and ends up with space, so play goes on to the Esc
    // at frame 9. In the order "space esc" the Esc is last and the run stops at 3.
    const Case cases[] = {
        {"3 key esc", 3},
        {"3 key esc space", 9},
        {"3 key space esc", 3},
        {"3 key 0 27", 3},   // a two-code key whose second code is 27
        {"3 key up", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ScriptRun run = RunScript(std::string("0 key space\n") + c.keys + "\n9 key esc\n");
        EXPECT_EQ(run.result.exitCode, pc::kExitNormal) << run.result.err;
        EXPECT_EQ(run.states.size(), c.framesRun);
        // Still 0, so the run was ended by the key and not by a lost game.
        EXPECT_EQ(run.states.back()["gameOver"], 0);
    }
}

TEST(Shutdown, CreditsFillTheFirstNineRowsAndTheTenthStaysEmpty)
{
    ScriptRun run = RunScript("0 key space\n2 key esc\n");
    EXPECT_EQ(run.result.exitCode, pc::kExitNormal);
    // The text screen is written out as 25 rows with a newline each: nine of credits and 16 empty
    // ones.
    std::string expected = std::string(kCredits) + std::string(16, '\n');
    EXPECT_EQ(run.text, expected);
    // The credits go to the text screen, never to standard output.
    EXPECT_EQ(run.result.out, "");

    // Seven commands, so seven replies. The second run after Esc finds the program already ended,
    // and text can still be asked for then.
    RunResult control = RunGame({"--headless", "--control", "--seed", "1"},
                                "run\nkey space\nrun 2\nkey esc\nrun\nrun\ntext\n");
    std::stringstream replies(control.out);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(replies, line)) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[5], "ok frame=3 phase=ended exit=0");
    // Tools read the reply as it stands: the rows first, then the cursor.
    EXPECT_EQ(lines[6].rfind("ok {\"rows\":[\"BRODENHAIM", 0), 0u) << lines[6];
    EXPECT_NE(lines[6].find("],\"cursor\":[10,0]}"), std::string::npos) << lines[6];
    // The reply starts with "ok ", three characters that are not JSON and have to be cut off
    // before parsing.
    nlohmann::json text = nlohmann::json::parse(lines[6].substr(3));
    EXPECT_EQ(text["cursor"], nlohmann::json::array({10, 0}));
    // rows counts from zero, so rows[8] is the ninth and last line of credits and rows[9] the
    // empty tenth.
    EXPECT_EQ(text["rows"][9], "");
    EXPECT_EQ(text["rows"][8], "         KOI      - CODE/ANSi ARTiST");
}

TEST(Memory, TooLittleForTheTwoSurfacesEndsWith203InTextMode)
{
    struct Case {
        uint32_t memory;
        const char* report; // empty: the game starts
    };
    // A surface takes 320 x 200 = 64000 bytes, two take 128000. With 0 the first request fails,
    // with 64000 the second, and 127999 is still one byte short. Between the two reports the
    // segment rises by FA0 hex, 4000 steps of 16 bytes, which is one surface.
    const Case cases[] = {
        {0, "Runtime error 203 at 1000:FA00.\n"},
        {64000, "Runtime error 203 at 1FA0:FA00.\n"},
        {127999, "Runtime error 203 at 1FA0:FA00.\n"},
        {128000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memory);
        std::string dir = TempDir("memory");
        // The temporary folder itself is given to --frames, so a single picture written would make
        // it non-empty.
        RunResult r = RunGame({"--headless", "--seed", "1", "--memory", std::to_string(c.memory), "--frames",
                               dir, "--control"},
                              "run\ndac\nquit\n");
        if (c.report[0] == '\0') {
            // The first 24 characters take in the whole reply to run, its newline and the first
            // letter of the next reply, which proves that nothing stands before or between them.
            EXPECT_EQ(r.out.substr(0, 24), "ok frame=0 phase=title\no");
            EXPECT_EQ(r.exitCode, pc::kExitBreak);
        } else {
            // The report, then the reply; nothing was ever shown and the
            // DAC was never touched.
            EXPECT_EQ(r.out.substr(0, r.out.find("ok")), c.report);
            EXPECT_NE(r.out.find("ok frame=0 phase=ended exit=203\n"), std::string::npos);
            EXPECT_NE(r.out.find("ok [[0,0,0],[0,0,0]"), std::string::npos);
            EXPECT_TRUE(std::filesystem::is_empty(dir));
            EXPECT_EQ(r.exitCode, pc::kExitOutOfMemory);
        }
        std::filesystem::remove_all(dir);
    }
}

TEST(Determinism, SameSeedAndScriptGiveIdenticalStatesAndPictures)
{
    // The seed comes from the script's first line here, not from --seed, and buttons are given
    // both by name and as a number.
    const std::string script = "seed 99\n0 mouse 150\n0 key space\n5 mouse 200\n20 buttons left\n21 buttons none\n"
                               "40 mouse 30\n60 buttons right\n61 buttons 0\n300 key esc\n";
    std::string results[2];
    std::string pictures[2];
    for (int i = 0; i < 2; ++i) {
        std::string dir = TempDir("det" + std::to_string(i));
        WriteFile(dir + "/s.txt", script);
        RunResult r = RunGame({"--headless", "--script", dir + "/s.txt", "--state", dir + "/state.jsonl", "--frames",
                               dir + "/frames"});
        ASSERT_EQ(r.exitCode, pc::kExitNormal) << r.err;
        results[i] = ReadFile(dir + "/state.jsonl");
        for (const auto& entry : std::filesystem::directory_iterator(dir + "/frames")) {
            // The file name goes in with the contents, so a picture saved under another name
            // counts as a difference too.
            pictures[i] += entry.path().filename().string() + ReadFile(entry.path().string());
        }
        std::filesystem::remove_all(dir);
    }
    // Two empty state files would be equal as well, so the comparison means something only once
    // there is output.
    EXPECT_FALSE(results[0].empty());
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(pictures[0], pictures[1]);
}

TEST(Script, FrameZeroMousePlacesThePlayerAtTheStart)
{
    // Any integer is a position; the driver clamps it to the screen.
    const struct {
        // Kept as text because the script reader is under test: 99999999999 does not fit in 32
        // bits, yet it must be accepted and end at 319, and "+0007" must read as 7.
        const char* x;
        int mouseX;
    } cases[] = {{"200", 200}, {"99999999999", 319}, {"-99999999999", 0}, {"+0007", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        // The pointer is placed before the key that leaves the title, so frame 1 already sees it;
        // Esc in that same frame leaves exactly one state to look at.
        ScriptRun run = RunScript(std::string("0 mouse ") + c.x + " 50\n0 key space\n1 key esc\n");
        ASSERT_EQ(run.states.size(), 1u) << run.result.err;
        EXPECT_EQ(run.states[0]["mouseX"], c.mouseX);
    }
}

TEST(Script, BadScriptsAndOptionsStopBeforeTheGameStarts)
{
    struct Case {
        std::string script; // empty: no script, options only
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"0 key space\n\n# fine\n3 jump 4\n", {}, "line 4: unknown command 'jump'"},
        {"5 key esc\n4 key esc\n", {}, "line 2"},
        {"1 mouse left\n", {}, "line 1"},
        {"1 buttons left+\n", {}, "line 1"},
        {"1 key nosuchkey\n", {}, "line 1"},
        {"1 key 256\n", {}, "line 1"},
        {"1 key space\nseed 4\n", {}, "line 2"},
        {"\xEF\xBB\xBF" "1 jump\n", {}, "line 1: unknown command 'jump'"}, // the mark is not the fault
        {"", {"--headless", "--bogus"}, "unknown option '--bogus'"},
        {"", {"--headless", "--seed"}, "--seed needs a value"},
        {"", {"--headless", "--seed", "4294967296"}, "--seed"},
        {"", {"--headless", "--seed", "-1"}, "--seed"},
        {"", {"--headless", "--max-frames", "x"}, "--max-frames"},
        {"", {"--headless", "--script", "/nonexistent/s.txt"}, "cannot read script"},
        {"", {"--headless", "--script", "/"}, "cannot read script"}, // a folder
        {"", {"--state", "/tmp/x.jsonl"}, "--state needs --headless"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = c.args;
        std::string dir = TempDir("bad");
        if (!c.script.empty()) {
            WriteFile(dir + "/s.txt", c.script);
            // For a script case this replaces the empty argument list; the other cases run with
            // their own options as they are.
            args = {"--headless", "--script", dir + "/s.txt"};
        }
        RunResult r = RunGame(args);
        EXPECT_EQ(r.exitCode, kExitBadInput);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // One newline means one line of error, so the first fault found is the only one reported.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
        std::filesystem::remove_all(dir);
    }
}

TEST(Script, RunningOutOfKeysWhileTheGameWaitsEndsLikeCtrlBreak)
{
    // The script moves the mouse but has no key, so the title waits for something that can no
    // longer come. No frame runs, and the states stay empty.
    ScriptRun run = RunScript("5 mouse 30\n");
    EXPECT_EQ(run.result.exitCode, pc::kExitBreak);
    EXPECT_NE(run.result.err.find("no"), std::string::npos);
    EXPECT_TRUE(run.states.empty());
    // Ctrl-Break skips the shutdown: no credits.
    EXPECT_EQ(run.text.find("BRODENHAIM"), std::string::npos);
}

TEST(Script, MaxFramesEndsTheRunAfterThatFrame)
{
    // The limit counts played frames, not the title: 1 lets a single frame through, and 0 stops
    // the run before the first.
    for (size_t frames : {50u, 1u, 0u}) {
        SCOPED_TRACE(frames);
        ScriptRun run = RunScript("0 key space\n", {"--max-frames", std::to_string(frames)});
        EXPECT_EQ(run.result.exitCode, pc::kExitBreak);
        EXPECT_EQ(run.states.size(), frames);
    }
}

TEST(Control, EveryCommandGetsOneReplyAndErrorsDoNotEndTheSession)
{
    const std::string dir = TempDir("control");
    // Fourteen lines of input, five of them wrong: an unknown command, a mouse without a position,
    // an unknown button, a count that is no number and an empty line. Each must still be answered,
    // or later replies would no longer match their commands.
    const std::string input = "state\n"
                              "bogus\n"
                              "mouse\n"
                              "buttons sideways\n"
                              "run x\n"
                              "\n"
                              "run\n"
                              "key space\n"
                              "mouse 250 10\n"
                              "buttons left+right\n"
                              "run 3\n"
                              "screen " + dir + "/shot.png\n"
                              "dac\n"
                              "quit\n";
    RunResult r = RunGame({"--headless", "--control", "--seed", "3"}, input);
    std::vector<std::string> lines;
    std::stringstream replies(r.out);
    std::string line;
    while (std::getline(replies, line)) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 14u) << r.out;
    EXPECT_EQ(lines[0].substr(0, 13), "ok {\"frame\":0");
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(lines[i].substr(0, 6), "error ") << lines[i];
    }
    // The first run stops at the title, where a key is needed; once space is given, run 3 plays on
    // to frame 3.
    EXPECT_EQ(lines[6], "ok frame=0 phase=title");
    EXPECT_EQ(lines[7], "ok");
    EXPECT_EQ(lines[10], "ok frame=3 phase=play");
    EXPECT_EQ(lines[11], "ok");
    EXPECT_TRUE(std::filesystem::exists(dir + "/shot.png"));
    nlohmann::json dac = nlohmann::json::parse(lines[12].substr(3));
    EXPECT_EQ(dac.size(), 256u);
    // The DAC holds 6 bits for each colour part, so 63 is the highest value and this entry is full
    // white.
    EXPECT_EQ(dac[247], nlohmann::json::array({63, 63, 63}));
    EXPECT_EQ(lines[13], "ok") << "quit answers too, then ends as Ctrl-Break";
    EXPECT_EQ(r.exitCode, pc::kExitBreak);
    std::filesystem::remove_all(dir);

    // A command that takes nothing says so.
    RunResult extra = RunGame({"--headless", "--control", "--seed", "3"}, "state extra\ndac 1\ntext x\nquit now\n");
    EXPECT_EQ(extra.out, "error state takes nothing after it\nerror dac takes nothing after it\n"
                         "error text takes nothing after it\nerror quit takes nothing after it\n");

    // The end of the input ends the session as quit does.
    RunResult eof = RunGame({"--headless", "--control", "--seed", "3"}, "run\n");
    EXPECT_EQ(eof.out, "ok frame=0 phase=title\n");
    EXPECT_EQ(eof.exitCode, pc::kExitBreak);
}

TEST(Headless, AnIdleGameIsLostAndEndsWhenNoKeyAnswersTheMessage)
{
    // Some three thousand frames of the model's clock, run on virtual time
    // (how fast is for scripts/bench.sh to measure): the frame limit is not
    // reached, the game is lost, and with no key left for the game-over
    // message the run ends as Ctrl-Break does.
    ScriptRun run = RunScript("0 key space\n", {"--max-frames", "20000"});
    EXPECT_EQ(run.result.exitCode, pc::kExitBreak);
    // back() on an empty list is undefined, so the test must stop here if no frame was written.
    ASSERT_FALSE(run.states.empty());
    // The frame limit also ends a run with kExitBreak, so the exit code alone cannot tell the two
    // apart; staying below 20000 states shows that the limit was not the cause.
    EXPECT_LT(run.states.size(), 20000u);
    EXPECT_EQ(run.states.back()["gameOver"], 1);
}

} // namespace
