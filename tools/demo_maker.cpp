// Writes the generated demos of tests/demos: whole games played in-process by
// a few players (the autopilot, an idle one, a wild one, ...) and kept as
// scripts. The demos are fixed files; this is run by hand only when a demo
// is to be made again, and its digests are then pinned anew:
//   build/gcc/demo_maker tests/demos [NAME...]
//   scripts/pin_demos.sh build/gcc/brodenhaim
// Exit code 0 when every demo is written, 1 when one could not be, 2 for a
// bad command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>

#include "autopilot.h"
#include "game/frame_loop.h"
#include "game/main_sequence.h"
#include "game/state.h"
#include "hosts/common/input/script.h"
#include "hosts/common/output/output_file.h"
#include "hosts/common/session/virtual_clock.h"
#include "platform/machine.h"

namespace {

// The commands for the frame to come, as script lines without their frame.
using Policy = std::function<std::vector<std::string>(uint32_t nextFrame, const GameState& s)>;

class DemoHost : public VirtualClockHost {
public:
    DemoHost(uint32_t seed, Policy policy) : seed_(seed), policy_(std::move(policy))
    {
        script_ = "seed " + std::to_string(seed) + "\n";
    }

    uint32_t TimeOfDay() override { return seed_; }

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

    // Applies a command as the script player will and records it. A line
    // the script reader refuses is a fault of the player above.
    void Issue(uint32_t frame, const std::string& line)
    {
        InputCommand command;
        std::string error;
        if (!ParseInputCommand(SplitWords(line), command, error)) {
            std::fprintf(stderr, "demo_maker: a player wrote a bad line \"%s\": %s\n", line.c_str(), error.c_str());
            std::exit(1);
        }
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
    uint32_t seed_;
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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '\0' || std::strcmp(argv[1], "--help") == 0) {
        std::fprintf(stderr, "usage: demo_maker OUTDIR [NAME...]   (writes OUTDIR/NAME.script)\n");
        return argc < 2 || argv[1][0] == '\0' ? 2 : 0;
    }
    const std::string out = argv[1];
    const Demo demos[] = {
        {"long_game", 1996, Autopilot},  {"idle_loss", 7, Idle},          {"esc_early", 2024, EscEarly},
        {"throw_heavy", 4242, Thrower}, {"bonus_rich", 2, BonusHunter}, {"wild_input", 31337, Wild{}},
    };
    std::vector<const Demo*> chosen;
    for (int i = 2; i < argc; ++i) {
        const Demo* found = nullptr;
        for (const Demo& demo : demos) {
            if (std::strcmp(demo.name, argv[i]) == 0) {
                found = &demo;
            }
        }
        if (found == nullptr) {
            std::fprintf(stderr, "demo_maker: no generated demo is called \"%s\"\n", argv[i]);
            return 2;
        }
        chosen.push_back(found);
    }
    if (chosen.empty()) {
        for (const Demo& demo : demos) {
            chosen.push_back(&demo);
        }
    }
    for (const Demo* demo : chosen) {
        DemoHost host(demo->seed, demo->policy);
        host.Run();
        std::printf("%-12s %6u frames, level %2d, score %5d, %d bonus items, %d roller shots, %d roller touches\n",
                    demo->name, host.frames, host.maxLevel, gameState.score, host.bonusCatches, host.rollerShots,
                    host.rollerTouches);
        std::string error;
        if (!WriteWholeFile(out + "/" + demo->name + ".script", host.script_.data(), host.script_.size(), error)) {
            std::fprintf(stderr, "demo_maker: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
