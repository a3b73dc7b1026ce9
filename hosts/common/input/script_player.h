// Plays a script into the machine the same way in every host (and as the
// DOS test program does, by the same schedule): a line takes effect when
// its frame starts; when the program waits for a key, the lines of frame 0
// come first (the title's key), then the next key line is typed ahead of
// its frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/input/script.h"
#include "platform/input_rules.h"

class ScriptPlayer {
public:
    void Load(Script script);

    // The seed the script asks for, if any.
    std::optional<uint32_t> Seed() const { return lines_.script.seed; }

    // Frame `frame` begins: every line up to it takes effect.
    void FrameStarted(uint32_t frame) { schedule_.FrameStarted(lines_, frame); }

    // The program waits for a key. Gives it input and returns true, or
    // returns false when the script has no key left to type.
    bool KeyWanted() { return schedule_.KeyWanted(lines_); }

    // The lines that have taken effect, in the script's order, as script
    // text (no seed line).
    std::string TakenText() const;

    // The script's lines as the schedule takes them, applied to the model
    // PC.
    struct Lines {
        Script script;
        size_t next = 0;          // the first line not yet taken
        std::vector<bool> typed;  // key lines typed ahead of their frame

        bool Peek(uint32_t& frame) const;
        void Take();
        bool TypeNextKeyLine();
        bool KeysWaiting() const;
    };

private:
    Lines lines_;
    pc::input::ScriptSchedule<Lines> schedule_;
};
