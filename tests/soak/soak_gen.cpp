// Input for the soak (scripts/soak.sh): from a seed, one run's input for the
// headless program, and what the run may end with.
//   soak_gen SEED FILE [SCREEN_DIR]
// writes FILE and prints "MODE COMMANDS CODES...": MODE script or control,
// COMMANDS the lines a control run must answer (0 for a script), CODES the
// exit codes the run may end with. By the seed, a quarter each:
//   good      a whole game played well (the autopilot's script)
//   mixed     the same game with hostile lines thrown in
//   hostile   a script of wild values, key floods and odd words
//   control   control commands, good and bad, and junk lines
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "autopilot.h"
#include "game/main_sequence.h"
#include "hosts/common/exit_codes.h"

namespace {

class Dice {
public:
    explicit Dice(uint32_t seed) : engine_(seed) {}
    uint32_t Below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine_); }
    bool OneIn(uint32_t n) { return Below(n) == 0; }
    template <typename T>
    const T& Pick(const std::vector<T>& items) { return items[Below(static_cast<uint32_t>(items.size()))]; }

private:
    std::mt19937 engine_;
};

const std::vector<std::string> kKeyWords = {
    "esc", "enter", "space", "tab", "backspace", "up", "down", "left", "right", "home", "end", "pgup",
    "pgdn", "ins", "del", "f1", "f5", "f10", "f11", "f12", "a", "Z", "~", "0", "255", "0:45", "0:15", "0:0",
};

std::string Coordinate(Dice& d)
{
    switch (d.Below(6)) {
    case 0:
        return "-" + std::to_string(d.Below(2000000000));
    case 1:
        return std::to_string(d.Below(2000000000));
    case 2:
        return std::string(1 + d.Below(30), '9');
    case 3:
        return "-" + std::string(1 + d.Below(30), '0') + "5";
    default:
        return std::to_string(d.Below(320));
    }
}

// A key word other than Esc, which would end the game.
std::string Key(Dice& d)
{
    switch (d.Below(4)) {
    case 0: {
        const uint32_t code = d.Below(256);
        return std::to_string(code == pc::kEscKey ? pc::kEscKey + 1 : code);
    }
    case 1:
        return "0:" + std::to_string(d.Below(256));
    default: {
        const std::string& word = d.Pick(kKeyWords);
        return word == "esc" ? "space" : word;
    }
    }
}

std::string Buttons(Dice& d)
{
    static const std::vector<std::string> names = {"none", "left", "right", "middle", "left+right",
                                                   "right+middle", "left+right+middle"};
    return d.OneIn(2) ? std::to_string(d.Below(8)) : d.Pick(names);
}

// One hostile command, without its frame.
std::string HostileCommand(Dice& d, bool escAllowed)
{
    switch (d.Below(5)) {
    case 0:
        return "mouse " + Coordinate(d) + (d.OneIn(2) ? " " + Coordinate(d) : "");
    case 1:
        return "buttons " + Buttons(d);
    default: {
        std::string line = "key";
        for (uint32_t n = d.OneIn(4) ? 1 + d.Below(120) : 1 + d.Below(3); n > 0; --n) {
            line += " " + (escAllowed && d.OneIn(300) ? std::string("esc") : Key(d));
        }
        return line;
    }
    }
}

// A bad line: the run must stop before the game with exit 2.
std::string BadLine(Dice& d)
{
    static const std::vector<std::string> lines = {
        "1 jump 4", "1 key 256", "1 key nosuchkey", "1 buttons 8", "1 mouse 1 2 3", "x key space",
        "1 key 0:256", "1 buttons left+", "99999999999 key space", "1 key", "1 mouse 1e9",
    };
    return d.Pick(lines);
}

std::string Hostile(Dice& d, std::vector<int>& codes)
{
    std::string text;
    if (d.OneIn(3)) {
        text += "seed " + std::to_string(d.Below(4000000000u)) + "\n";
    }
    const bool bad = d.OneIn(20);
    uint32_t frame = 0;
    const uint32_t lines = 50 + d.Below(3000);
    for (uint32_t i = 0; i < lines; ++i) {
        frame += d.OneIn(3) ? 0 : d.Below(40);
        text += std::to_string(frame) + " " + HostileCommand(d, frame > 0);
        text += d.OneIn(10) ? "   # a comment\n" : "\n";
        if (d.OneIn(50)) {
            text += d.OneIn(2) ? "\n" : "# nothing\n";
        }
    }
    if (bad) {
        text += BadLine(d) + "\n";
        codes = {kExitBadInput};
    }
    return text;
}

// The autopilot's game, with hostile lines at random frames when `mixed`.
std::string Good(Dice& d, uint32_t seed, bool mixed)
{
    AutopilotHost host(seed);
    host.Boot();
    GameMain();
    if (!mixed) {
        return host.Script();
    }
    std::string text;
    size_t start = 0;
    while (start < host.Script().size()) {
        const size_t end = host.Script().find('\n', start);
        const std::string line = host.Script().substr(start, end - start);
        start = end + 1;
        text += line + "\n";
        if (line.rfind("seed", 0) != 0 && d.OneIn(40)) {
            text += line.substr(0, line.find(' ')) + " " + HostileCommand(d, false) + "\n";
        }
    }
    return text;
}

std::string Junk(Dice& d)
{
    std::string line;
    for (uint32_t n = d.OneIn(50) ? d.Below(200000) : d.Below(60); n > 0; --n) {
        char c = static_cast<char>(d.Below(256));
        line.push_back(c == '\n' ? ' ' : c);
    }
    return line;
}

std::string Control(Dice& d, const std::string& screenDir, int& commands)
{
    std::string text;
    const uint32_t count = 20 + d.Below(600);
    for (uint32_t i = 0; i < count; ++i) {
        std::string line;
        switch (d.Below(12)) {
        case 0:
        case 1:
        case 2:
            line = "run " + std::to_string(d.Below(300));
            break;
        case 3:
            line = "run";
            break;
        case 4:
            line = HostileCommand(d, d.OneIn(4));
            break;
        case 5:
            line = d.Pick(std::vector<std::string>{"state", "text", "dac", "state x", "run -1", "run 1 2",
                                                   "quit now", "", "   ", "# c", "screen"});
            break;
        case 6:
            line = Junk(d);
            break;
        case 7:
            line = screenDir.empty() || !d.OneIn(20) ? "state" : "screen " + screenDir + "/shot.png";
            break;
        default:
            line = "key space";
            break;
        }
        text += line + (d.OneIn(10) ? "\r\n" : "\n");
        ++commands;
    }
    if (d.OneIn(2)) {
        text += "quit\n";
        ++commands;
    }
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: soak_gen SEED FILE [SCREEN_DIR]\n");
        return 2;
    }
    const uint32_t seed = static_cast<uint32_t>(std::stoul(argv[1]));
    Dice d(seed);
    std::vector<int> codes = {pc::kExitNormal, pc::kExitBreak};
    int commands = 0;
    std::string mode = "script";
    std::string text;
    switch (seed % 4) {
    case 0:
    case 1:
        text = Good(d, seed, seed % 4 == 1);
        break;
    case 2:
        text = Hostile(d, codes);
        break;
    default:
        mode = "control";
        text = Control(d, argc > 3 ? argv[3] : "", commands);
        break;
    }
    if (mode == "control") {
        commands = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }
    std::ofstream(argv[2], std::ios::binary) << text;
    std::printf("%s %d", mode.c_str(), commands);
    for (int code : codes) {
        std::printf(" %d", code);
    }
    std::printf("\n");
    return 0;
}
