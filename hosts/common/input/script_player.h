// Plays a script into the machine the same way in every host: a line takes
// effect when its frame starts; when the program waits for a key, the lines
// of frame 0 come first (the title's key), then the next key line is typed
// ahead of its frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/input/script.h"

class ScriptPlayer {
public:
    void Load(Script script);

    // The seed the script asks for, if any.
    std::optional<uint32_t> Seed() const { return script_.seed; }

    // Frame `frame` begins: every line up to it takes effect.
    void FrameStarted(uint32_t frame);

    // The program waits for a key. Gives it input and returns true, or
    // returns false when the script has no key left to type.
    bool KeyWanted();

    // The lines that have taken effect, in the script's order, as script
    // text (no seed line).
    std::string TakenText() const;

private:
    void ApplyUpTo(uint32_t frame);
    bool TypeNextScheduledKeys();

    Script script_;
    size_t nextLine_ = 0;
    std::vector<bool> typed_; // key lines already typed early
    bool frameZeroApplied_ = false;
};
