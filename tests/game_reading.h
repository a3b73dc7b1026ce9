// What the game could read at one moment: the driver's x and buttons, and
// the keys waiting, read out as PollKeys would. For tests and harnesses
// that compare the input a game gets in two runs.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/machine.h"

struct Reading {
    uint16_t x = 0;
    uint16_t buttons = 0;
    std::vector<uint8_t> keys;
    bool operator==(const Reading&) const = default;
};

inline Reading ReadAll()
{
    Reading r{pc::machine.mouseX, pc::machine.mouseButtons, {}};
    while (pc::machine.keys.count != 0) {
        r.keys.push_back(pc::machine.keys.Take());
    }
    return r;
}
