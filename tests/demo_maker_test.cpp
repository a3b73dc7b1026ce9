// Writes the generated demos of tests/demos: whole games played in-process by
// a few players (the autopilot, an idle one, a wild one, ...) and kept as
// scripts. The demos are fixed files; this is run by hand only when a demo
// is to be made again, and its digests are then pinned anew:
//   build/gcc/tests/brodenhaim_tests --gtest_also_run_disabled_tests
//       --gtest_filter='DemoMaker.*'          (one command; writes into tests/demos)
//   scripts/pin_demos.sh build/gcc/brodenhaim
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>

#include "autopilot.h"
#include "game/frame_loop.h"
#include "game/main_sequence.h"
#include "game/state.h"
#include "hosts/common/input/script.h"

namespace {

// The commands for the frame to come, as script lines without their frame.
using Policy = std::function<std::vector<std::string>(uint32_t nextFrame, const GameState& s)>;

class DemoHost : public TestHost {
public:
    DemoHost(uint32_t seed, Policy policy) : policy_(std::move(policy))
    {
        timeOfDay = seed;
        script_ = "seed " + std::to_string(seed) + "\n";
    }

    void AwaitInput() override
    {
        Issue(pc::machine.frameNumber == 0 ? 0 : frames + 1, "key space");
    }

    void FrameEnded(uint32_t frame) override
    {
        frames = frame;
        maxLevel = std::max<int>(maxLevel, gameState.level);
        const int units = gameState.lives * 7 + gameState.energy;
        if (gameState.score >= lastScore + 100) {
            ++bonusCatches;
        }
        if ((gameState.score - lastScore) % 10 == 5) {
            ++rollerShots;
        }
        if (units < lastUnits && gameState.rollerActive == 0 && lastRollerActive) {
            ++rollerTouches;
        }
        lastScore = gameState.score;
        lastUnits = units;
        lastRollerActive = gameState.rollerActive;
        if (!FrameLoopEnds()) {
            for (const std::string& line : policy_(frame + 1, gameState)) {
                Issue(frame + 1, line);
            }
        }
    }

    void Run()
    {
        pc::Boot(this, pc::kDefaultHeapBytes);
        gameState = GameState{};
        GameMain();
    }

    // Applies a command as the script player will and records it.
    void Issue(uint32_t frame, const std::string& line)
    {
        InputCommand command;
        std::string error;
        ASSERT_TRUE(ParseInputCommand(SplitWords(line), command, error)) << line << ": " << error;
        ApplyInputCommand(command, pc::machine);
        script_ += std::to_string(frame) + " " + line + "\n";
    }

    std::string script_;
    uint32_t frames = 0;
    int maxLevel = 0;
    int bonusCatches = 0;
    int rollerShots = 0;
    int rollerTouches = 0;

private:
    Policy policy_;
    int lastScore = 0;
    int lastUnits = 28;
    bool lastRollerActive = false;
};

// The autopilot's mouse and buttons, as lines where they change.
std::vector<std::string> Steer(const AutopilotInput& in)
{
    std::vector<std::string> lines;
    if (in.mouseX != pc::machine.mouseX) {
        lines.push_back("mouse " + std::to_string(in.mouseX));
    }
    if (in.buttons != pc::machine.mouseButtons) {
        lines.push_back("buttons " + ButtonsName(in.buttons));
    }
    return lines;
}

std::vector<std::string> Autopilot(uint32_t, const GameState& s)
{
    return Steer(AutopilotDecide(s));
}

std::vector<std::string> Idle(uint32_t, const GameState&)
{
    return {};
}

// Ends the game with Esc after a short while of good play.
std::vector<std::string> EscEarly(uint32_t nextFrame, const GameState& s)
{
    if (nextFrame == 400) {
        return {"key esc"};
    }
    return Autopilot(nextFrame, s);
}

// Throws whenever the autopilot would stand still: left, right, both, none.
std::vector<std::string> Thrower(uint32_t nextFrame, const GameState& s)
{
    AutopilotInput in = AutopilotDecide(s);
    if (in.buttons == 0 && in.mouseX == s.playerX) {
        static constexpr uint16_t kPattern[] = {1, 2, 3, 0, 2, 1, 0, 3};
        in.buttons = kPattern[(nextFrame / 4) % 8];
    }
    return Steer(in);
}

// Keeps the level low for a long while, so that bonus items keep coming:
// catches drops only on its last life when energy runs low, otherwise waits away from the
// drop, where rollers often reach it before a shot does. Then plays on as
// the autopilot does.
std::vector<std::string> BonusHunter(uint32_t nextFrame, const GameState& s)
{
    AutopilotInput in = AutopilotDecide(s);
    const bool bonusFalling = s.heartActive || s.signActive || s.magicActive;
    if (nextFrame < 6000 && !bonusFalling && (s.lives > 0 || s.energy > 3) && in.buttons == 0) {
        in.mouseX = s.dropX < 160 ? 250 : 40;
    }
    if (s.rollerActive && (s.rollerX / 64) % 2 == 0 && in.buttons != 0) {
        in.buttons = 0; // lets some rollers through
    }
    return Steer(in);
}

// Anything a player or a broken mouse could send: the pointer far outside
// the screen, every button combination, any key code, the named extended
// keys and any other by its scan code (never Esc, which would end the game).
class Wild {
public:
    std::vector<std::string> operator()(uint32_t nextFrame, const GameState& s)
    {
        std::vector<std::string> lines;
        if (nextFrame <= 8) {
            lines.push_back("buttons " + std::to_string(nextFrame - 1)); // 0..7 in turn
        }
        const int mode = static_cast<int>(nextFrame / 300) % 3; // wild, steered, wild and steered
        if (mode != 1 && Chance(25)) {
            static constexpr const char* kFar[] = {"-1",     "320",      "-32768", "65535", "99999999",
                                                   "-99999999999", "+160", "000319", "-0",    "1000000"};
            const std::string x = Chance(50) ? kFar[Pick(10)] : std::to_string(Pick(2000) - 1000);
            const std::string y = Chance(50) ? kFar[Pick(10)] : std::to_string(Pick(600) - 200);
            lines.push_back("mouse " + x + (Chance(70) ? " " + y : ""));
        } else if (mode != 0) {
            for (const std::string& line : Steer(AutopilotDecide(s))) {
                if (line.rfind("mouse", 0) == 0) {
                    lines.push_back(line);
                }
            }
        }
        if (nextFrame > 8 && Chance(15)) {
            lines.push_back("buttons " + std::to_string(Pick(8)));
        }
        if (Chance(10)) {
            static constexpr const char* kNamed[] = {"enter", "space", "tab",  "backspace", "up",  "down",
                                                     "left",  "right", "home", "end",       "pgup", "pgdn",
                                                     "ins",   "del",   "f1",   "f2",        "f3",  "f4",
                                                     "f5",    "f6",    "f7",   "f8",        "f9",  "f10",
                                                     "f11",   "f12",   "a",    "Z",         "~",   "!"};
            std::string line = "key";
            const int count = Chance(5) ? 70 : 1 + Pick(4); // now and then more than the buffer holds
            for (int i = 0; i < count; ++i) {
                if (Chance(10)) {
                    line += " 0:" + std::to_string(Pick(256)); // any extended key by its scan code
                } else if (Chance(50)) {
                    line += std::string(" ") + kNamed[Pick(30)];
                } else {
                    int code = Pick(256);
                    line += " " + std::to_string(code == pc::kEscKey ? 0 : code);
                }
            }
            lines.push_back(line);
        }
        return lines;
    }

private:
    bool Chance(int percent) { return Pick(100) < percent; }
    int Pick(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }
    std::minstd_rand random_{20240601};
};

struct Demo {
    const char* name;
    uint32_t seed;
    Policy policy;
};

TEST(DemoMaker, DISABLED_WritesTheGeneratedDemos)
{
    const char* dir = std::getenv("BRODENHAIM_DEMO_DIR");
    const std::string out = dir != nullptr ? dir : BRODENHAIM_SOURCE_DIR "/tests/demos";
    const Demo demos[] = {
        {"long_game", 1996, Autopilot},  {"idle_loss", 7, Idle},          {"esc_early", 2024, EscEarly},
        {"throw_heavy", 4242, Thrower}, {"bonus_rich", 2, BonusHunter}, {"wild_input", 31337, Wild{}},
    };
    for (const Demo& demo : demos) {
        DemoHost host(demo.seed, demo.policy);
        host.Run();
        std::printf("%-12s %6u frames, level %2d, score %5d, %d bonus items, %d roller shots, %d roller touches\n",
                    demo.name, host.frames, host.maxLevel, gameState.score, host.bonusCatches, host.rollerShots,
                    host.rollerTouches);
        WriteFile(out + "/" + demo.name + ".script", host.script_);
    }
}

} // namespace
