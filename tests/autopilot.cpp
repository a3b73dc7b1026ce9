/*
 * One decision function, which depends on nothing but the GameState given to it, serves two
 * drivers. In process, the FrameEnded hook stores the state and sets the machine's mouse and
 * buttons for the next frame, writing each change as a script line as well. The other driver forks
 * the executable and talks to it in lockstep over two pipes, rebuilding a GameState from each JSON
 * state before asking the same function.
 */
#include "autopilot.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <type_traits>

#include "game/frame_loop.h"
#include "game/state_fields.h"
#include "hosts/common/output/state_json.h"
#include "platform/machine.h"

namespace {

constexpr int kMinX = 10;
constexpr int kMaxX = 290;

// The player x values from which something is caught.
struct Span {
    int lo;
    int hi;
    bool Holds(int x) const { return x >= lo && x <= hi; }
    int Middle() const { return (lo + hi) / 2; }
};

bool DropCatchableNextFrame(const GameState& s)
{
    // The drop falls by level each frame. At level 4 a dropY of 157 lands on 161 and counts, while
    // 156 lands on 160 and does not.
    const int y = s.dropY + s.level;
    return y > 160 && y <= 175;
}

// The falling bonus item, if the next frame can catch it.
bool BonusCatchableNextFrame(const GameState& s, Span& span)
{
    struct Item {
        uint8_t active;
        uint16_t x;
        uint16_t y;
        int reach;
    };
    const Item items[] = {{s.magicActive, s.magicX, s.magicY, 27},
                          {s.heartActive, s.heartX, s.heartY, 14},
                          {s.signActive, s.signX, s.signY, 14}};
    for (const Item& item : items) {
        // Items are taken to fall by 1 a frame whatever the level. The span is inclusive: magicX
        // 100 gives 93 to 126, heartX 100 gives 93 to 113. If several items qualify, the first in
        // the table wins.
        if (item.active == 1 && item.y + 1 > 160 && item.y + 1 <= 176) {
            span = {item.x - 7, item.x + item.reach - 1};
            return true;
        }
    }
    return false;
}

// Where the roller will touch a player after its next step.
bool InRollersWay(const GameState& s, int x)
{
    if (s.rollerActive != 1) {
        return false;
    }
    // Half the level, rounded up. With level 4, direction 0 and the roller at 100, next is 102 and
    // an x from 98 to 116 is touched. The 16-bit casts matter at the left edge: a next of 3 makes
    // left 65534, so no x on the screen counts as touched.
    const uint16_t step = static_cast<uint16_t>((s.level + 1) / 2);
    const uint16_t next = static_cast<uint16_t>(s.rollerDirection == 0 ? s.rollerX + step : s.rollerX - step);
    const uint16_t left = static_cast<uint16_t>(next - 5);
    const uint16_t right = static_cast<uint16_t>(next + 15);
    return left < x && right > x;
}

int Clamp(int x)
{
    return x < kMinX ? kMinX : (x > kMaxX ? kMaxX : x);
}

} // namespace

AutopilotInput AutopilotDecide(const GameState& s)
{
    const int playerX = s.playerX;
    Span target{s.dropX - 7, s.dropX + 7};
    Span bonus{};
    if (BonusCatchableNextFrame(s, bonus)) {
        // The drop wins when both can be caught but the spans do not meet. If they overlap, only
        // the common part is aimed at: dropX 100 gives 93 to 107, a heart at 110 gives 103 to 123,
        // leaving 103 to 107.
        if (!DropCatchableNextFrame(s)) {
            target = bonus;
        } else if (bonus.lo <= target.hi && target.lo <= bonus.hi) {
            target = {std::max(bonus.lo, target.lo), std::min(bonus.hi, target.hi)};
        }
    }
    target = {Clamp(target.lo), Clamp(target.hi)};
    const bool inPlace = target.Holds(playerX);

    // A roller rolling at the player: a shot toward it, when standing still
    // costs nothing or when it comes close.
    if (s.rollerActive == 1) {
        const bool fromLeft = s.rollerDirection == 0 && s.rollerX < playerX;
        const bool fromRight = s.rollerDirection == 1 && s.rollerX > playerX;
        const int distance = fromLeft ? playerX - s.rollerX : s.rollerX - playerX;
        const uint8_t shotFlying = fromLeft ? s.leftShotActive : s.rightShotActive;
        if ((fromLeft || fromRight) && shotFlying == 0 && (inPlace || distance < 45)) {
            // Returning the player's own x keeps it in place for the shot; button 1 answers a
            // roller from the left, 2 one from the right.
            return {s.playerX, static_cast<uint16_t>(fromLeft ? 1 : 2)};
        }
    }

    // Stand in the target, out of the roller's way where the target leaves
    // room; otherwise keep away from the roller until it has passed.
    int aim = inPlace ? playerX : target.Middle();
    if (InRollersWay(s, aim)) {
        // -1 can mark "no place found" because the clamped target never goes below 10. The search
        // takes the leftmost clear x: for a target of 93 to 107 and a roller touching 86 to 104,
        // that is 105.
        aim = -1;
        for (int x = target.lo; x <= target.hi; ++x) {
            if (!InRollersWay(s, x)) {
                aim = x;
                break;
            }
        }
        if (aim < 0) {
            // With no clear spot in the target, stay put if that is clear, else go for the middle
            // and accept the touch.
            aim = InRollersWay(s, playerX) ? target.Middle() : playerX;
        }
    }
    return {static_cast<uint16_t>(aim), 0};
}

GameState GameStateFromJson(const nlohmann::json& j)
{
    // Fields outside the GAME_STATE_FIELDS list stay zero, while a listed key missing from the
    // JSON makes at() throw.
    GameState s{};
#define FIELD(name) s.name = j.at(#name).get<decltype(s.name)>();
#define ARRAY(name, key)                                   \
    for (size_t i = 0; i < std::size(s.name); ++i) {       \
        s.name[i] = j.at(key).at(i).get<std::remove_cvref_t<decltype(s.name[i])>>(); \
    }
    GAME_STATE_FIELDS(FIELD, ARRAY)
#undef FIELD
#undef ARRAY
    return s;
}

// ---------------------------------------------------------------------------
// In-process

AutopilotHost::AutopilotHost(uint32_t seed)
{
    timeOfDay = seed;
    script_ = "seed " + std::to_string(seed) + "\n";
}

void AutopilotHost::Boot()
{
    pc::Boot(this, pc::kDefaultHeapBytes);
    gameState = GameState{};
}

void AutopilotHost::AwaitInput()
{
    // The title (frame 0) or the game-over message: any key.
    pc::machine.TypeCode(' ');
    // The key is stamped for the frame to come: a game-over message after frame 812 gives "813 key
    // space".
    script_ += std::to_string(pc::machine.frameNumber == 0 ? 0 : frames + 1) + " key space\n";
    ++keysTyped;
}

void AutopilotHost::FrameEnded(uint32_t frame)
{
    frames = frame;
    states.push_back(GameStateJson(frame));
    if (!FrameLoopEnds()) {
        Steer(frame + 1);
    }
}

// Only differences from what the machine already holds are applied and recorded. Going back to
// buttons 0 after a shot is such a difference and gets its own line.
void AutopilotHost::Steer(uint32_t nextFrame)
{
    const AutopilotInput input = AutopilotDecide(gameState);
    if (input.mouseX != pc::machine.mouseX) {
        pc::machine.SetPointer(input.mouseX, pc::machine.mouseY);
        script_ += std::to_string(nextFrame) + " mouse " + std::to_string(input.mouseX) + "\n";
    }
    if (input.buttons != pc::machine.mouseButtons) {
        pc::machine.SetButtons(input.buttons);
        script_ += std::to_string(nextFrame) + " buttons " + std::to_string(input.buttons) + "\n";
    }
}

// ---------------------------------------------------------------------------
// Through the control protocol

namespace {

// Pairs each command with one reply line. Finish must be called to close the pipes and reap the
// child, as there is no destructor.
class ControlSession {
public:
    explicit ControlSession(const std::vector<std::string>& args)
    {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) {
            ADD_FAILURE() << "no pipes";
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], 0);
            dup2(fromChild[1], 1);
            close(toChild[0]);
            close(toChild[1]);
            close(fromChild[0]);
            close(fromChild[1]);
            std::vector<std::string> copy = args;
            std::string exe = BRODENHAIM_EXE;
            std::vector<char*> argv{exe.data()};
            for (std::string& a : copy) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            execv(exe.c_str(), argv.data());
            // _exit leaves out the exit handlers and stdio flushing of the copied test process;
            // 127 then comes back through Finish.
            _exit(127);
        }
        // With fromChild[1] still open here, fgetc would wait forever once the program is gone.
        close(toChild[0]);
        close(fromChild[1]);
        in_ = fdopen(toChild[1], "w");
        out_ = fdopen(fromChild[0], "r");
    }

    // Sends one command and returns its one-line reply ("" once the program is gone).
    std::string Send(const std::string& command)
    {
        std::fprintf(in_, "%s\n", command.c_str());
        // An unflushed command would leave both sides waiting for each other.
        std::fflush(in_);
        std::string reply;
        int c = 0;
        while ((c = std::fgetc(out_)) != EOF && c != '\n') {
            reply.push_back(static_cast<char>(c));
        }
        return reply;
    }

    int Finish()
    {
        std::fclose(in_);
        std::fclose(out_);
        int status = 0;
        waitpid(pid_, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    std::FILE* in_ = nullptr;
    std::FILE* out_ = nullptr;
};

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

std::vector<nlohmann::json> PlayThroughControl(uint32_t seed, int& exitCode, std::string& lastReply)
{
    ControlSession session({"--headless", "--control", "--seed", std::to_string(seed)});
    std::vector<nlohmann::json> states;
    std::string reply = session.Send("run"); // to the title
    while (StartsWith(reply, "ok frame=")) {
        if (reply.find("phase=ended") != std::string::npos) {
            break;
        }
        if (reply.find("phase=title") != std::string::npos ||
            reply.find("phase=gameover") != std::string::npos) {
            session.Send("key space");
        } else {
            const std::string state = session.Send("state");
            if (!StartsWith(state, "ok {")) {
                break;
            }
            states.push_back(nlohmann::json::parse(state.substr(3)));
            const GameState s = GameStateFromJson(states.back());
            // No steering once the game is over or Esc was the last key; the run below still goes
            // on to the next stop.
            if (s.gameOver == 0 && s.lastKey != pc::kEscKey) {
                const AutopilotInput input = AutopilotDecide(s);
                session.Send("mouse " + std::to_string(input.mouseX));
                session.Send("buttons " + std::to_string(input.buttons));
            }
        }
        reply = session.Send("run");
    }
    // Saved before quit, so the caller gets the last reply to run.
    lastReply = reply;
    session.Send("quit");
    exitCode = session.Finish();
    return states;
}
