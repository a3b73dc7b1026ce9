// Input scripts: lines "FRAME COMMAND ARGS". The same commands drive the
// headless control protocol.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

// One key stroke: a character code, or an extended key (0, then its scan code).
struct KeyStroke {
    bool extended = false;
    uint8_t code = 0;
};

// The key that a click in the window or a tap on the page types while the
// game waits for one (the title, the game-over message): the game is
// steered with the mouse alone, so the mouse can leave them too.
inline constexpr KeyStroke kKeyOfAClick{false, ' '};

struct InputCommand {
    enum class Kind { Mouse, Buttons, Keys };
    Kind kind = Kind::Mouse;
    int x = 0;
    std::optional<int> y;
    uint16_t buttons = 0;
    std::vector<KeyStroke> keys;
};

struct ScriptLine {
    uint32_t frame = 0;
    InputCommand command;
    int lineNumber = 0;
};

struct Script {
    std::optional<uint32_t> seed;
    std::vector<ScriptLine> lines;
};

// Splits a line into words, dropping a '#' comment.
std::vector<std::string> SplitWords(const std::string& line);

// Parses an input command from its words ("mouse 10 20", "key esc").
bool ParseInputCommand(const std::vector<std::string>& words, InputCommand& command,
                       std::string& error);

// Parses a whole script; errors name the line number.
bool ParseScript(const std::string& text, Script& script, std::string& error);

// The largest script file read: a whole game's input is a small part of it.
inline constexpr size_t kMaxScriptBytes = 16u << 20;

// Reads and parses a script file; errors name the file (and the line).
bool ReadScriptFile(const std::string& path, Script& script, std::string& error);

// Applies a command to the machine: the pointer moves, buttons change, keys
// are typed.
void ApplyInputCommand(const InputCommand& command, pc::Machine& machine);

// Script text for a key stroke and a button state (for recordings).
std::string KeyStrokeName(const KeyStroke& key);
std::string ButtonsName(uint16_t buttons);
// One script line, "FRAME COMMAND ARGS", without its end.
std::string FormatScriptLine(uint32_t frame, const InputCommand& command);
// A whole script as text: its seed line, then its lines, each ended.
std::string FormatScript(const Script& script);
