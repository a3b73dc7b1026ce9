// The session every host runs on: what a finished game hands on, and the
// numbers every reader of the program takes.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "hosts/common/command_line/decimal.h"
#include "hosts/common/session/session.h"
#include "test_support.h"

namespace {

// Runs `frames` frames through the session as the model would.
void RunFrames(Session& session, uint32_t from, uint32_t to)
{
    std::string error;
    // Both ends are included, so the calls below with 1 to 2 and then 3 to 12 run twelve frames in
    // sequence, none twice.
    for (uint32_t frame = from; frame <= to; ++frame) {
        // The model's own counter is set by hand to the number the session is given, so the two
        // agree while the frame runs.
        pc::machine.frameNumber = frame;
        session.FrameStarted(frame);
        ASSERT_TRUE(session.FrameEnded(frame, error)) << error;
    }
}

TEST(Session, AFinishedGameIsHandedOnOnceWithTheInputItReadAsAScript)
{
    struct Case {
        const char* what;
        std::string script;                // played, or "" for a controller
        // In the script case frame 40 lies past the twelve frames that are run, so its mouse line
        // must be missing, while the Esc line at frame 9 stays.
        std::string expectedInput;
    };
    const Case cases[] = {
        {"a script: the lines that took effect, not those after the end",
         "seed 9\n0 key space\n5 mouse 10\n9 key esc\n40 mouse 3\n",
         "seed 9\n0 key space\n5 mouse 10\n9 key esc\n"},
        {"a controller: each command under the frame that read it",
         "",
         "seed 77\n0 key space\n3 mouse 10 20\n3 buttons 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BootForTest();
        Options options;
        // A script brings its own seed line (9 here); only the controller case takes its seed from
        // the options.
        if (c.script.empty()) {
            options.seed = 77;
        }
        Session session;
        int calls = 0;
        FinishedGame finished;
        // The game is copied out so that it can be checked after the callback has returned.
        session.OnGameEnded([&](const FinishedGame& game) {
            ++calls;
            finished = game;
        });
        std::string error;
        ASSERT_TRUE(session.PrepareWithScriptText(options, c.script, error)) << error;
        ASSERT_TRUE(session.Open(error)) << error;
        // Read once the session is open, to show that the seed handed on is the time of day the
        // session gives.
        const uint32_t seed = session.TimeOfDay();
        if (c.script.empty()) {
            // Applied before any frame has run, so it is expected under frame 0.
            session.Apply(InputCommand{InputCommand::Kind::Keys, 0, {}, 0, {KeyStroke{false, ' '}}});
        } else {
            // The script's space at frame 0 must already be waiting before frame 1 starts.
            ASSERT_TRUE(session.KeyWanted());
        }
        RunFrames(session, 1, 2);
        if (c.script.empty()) {
            // Frame 2 has ended and frame 3 is the next to read input, so both commands are
            // expected under 3, in the order applied.
            session.Apply(InputCommand{InputCommand::Kind::Mouse, 10, 20, 0, {}});
            session.Apply(InputCommand{InputCommand::Kind::Buttons, 0, {}, 1, {}});
        }
        RunFrames(session, 3, 12);
        EXPECT_TRUE(session.ProgramEnding(0, error)) << error;
        // The repeated call must still succeed, but without calling the callback again: the count
        // below stays 1.
        EXPECT_TRUE(session.ProgramEnding(0, error)) << "a second end is no second game";
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(finished.exitCode, pc::kExitNormal);
        // Every frame run counts, including those after the script's last effective line at frame
        // 9.
        EXPECT_EQ(finished.frames, 12u);
        EXPECT_EQ(finished.seed, std::optional<uint32_t>(seed));
        EXPECT_EQ(finished.input, c.expectedInput);
        // The input read back is a script every host plays.
        Script replay;
        // Only the parse is checked; the commands in the replay are not compared.
        EXPECT_TRUE(ParseScript(finished.input, replay, error)) << error;
    }
}

TEST(Decimal, OneReaderForEveryNumber)
{
    struct Case {
        const char* text;
        int64_t min;
        int64_t max;
        Sign sign;
        std::optional<int64_t> exact;   // ParseDecimal
        // Differs from the exact result only for a well-formed number out of range: "11" in 0 to
        // 10 is refused by one reader and becomes 10 in the other. Malformed text is refused by
        // both.
        std::optional<int64_t> clamped; // ParseDecimalClamped
    };
    const Case cases[] = {
        {"0", 0, 10, Sign::None, 0, 0},
        {"000000000000000000000000000007", 0, 10, Sign::None, 7, 7},
        {"11", 0, 10, Sign::None, std::nullopt, 10},
        {"99999999999999999999999999999", 0, 10, Sign::None, std::nullopt, 10},
        {"-3", -5, 5, Sign::Allowed, -3, -3},
        {"+3", -5, 5, Sign::Allowed, 3, 3},
        {"-99999999999999999999999999999", -5, 5, Sign::Allowed, std::nullopt, -5},
        {"-3", -5, 5, Sign::None, std::nullopt, std::nullopt},
        {"+3", 0, 5, Sign::None, std::nullopt, std::nullopt},
        {"", 0, 5, Sign::Allowed, std::nullopt, std::nullopt},
        {"-", -5, 5, Sign::Allowed, std::nullopt, std::nullopt},
        {"0x1", 0, 5, Sign::None, std::nullopt, std::nullopt},
        {"1e3", 0, 5000, Sign::None, std::nullopt, std::nullopt},
        {" 1", 0, 5, Sign::None, std::nullopt, std::nullopt},
        {"1 ", 0, 5, Sign::None, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t value = -1;
        EXPECT_EQ(ParseDecimal(c.text, c.min, c.max, value, c.sign), c.exact.has_value());
        // The value is compared only after a successful read; what a refused one leaves there is
        // not tested.
        if (c.exact) {
            EXPECT_EQ(value, *c.exact);
        }
        EXPECT_EQ(ParseDecimalClamped(c.text, c.min, c.max, value, c.sign), c.clamped.has_value());
        if (c.clamped) {
            EXPECT_EQ(value, *c.clamped);
        }
    }
}

} // namespace
