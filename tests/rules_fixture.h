// Shared pieces of the rule tests: the game put at the start of play
// in-process, one real frame of the loop, pictures compared with what the
// draw operations alone would make, and random states picked for the rolls
// a test needs.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pc.h"
#include "test_support.h"

// Gives the state the values the game's own start-up steps leave, with the
// pointer on the player, the drop in the first column and no random number
// drawn.
void SetStartOfPlay();

// Boots the model, loads the font and sets the start of play, with the
// pointer on the player and Random at a fixed state.
TestHost& StartPlay();

// Puts the pointer (and so the next mouse read) at x, keeping its y.
void PointMouse(uint16_t x, uint16_t buttons = 0);

// One whole pass of the frame loop, ended by an Esc typed before it; lastKey
// is cleared again afterwards.
void RunOneFrame();

std::vector<uint8_t> Pixels(pc::Surface surface);

// The workBuffer as `draws` alone would leave it on a cleared one. The
// workBuffer itself is restored.
std::vector<uint8_t> DrawnAlone(const std::function<void()>& draws);

// A random state from which the draws that `wanted` makes come out as it
// wants (it returns true); the generator is left at that state.
uint32_t FindRandomState(const std::function<bool()>& wanted);

// A test host that lets a test look at every picture shown and every frame's
// end. Attach replaces the host of the booted machine with this one.
class WatchingHost : public TestHost {
public:
    void Attach(const TestHost& booted);
    void WaitUntil(int64_t deadline) override;
    void Presented() override;
    void FrameEnded(uint32_t frame) override;

    std::vector<int64_t> waitLengths; // every wait, in nanoseconds
    std::function<void()> onPresent;
    std::function<void(uint32_t)> onFrameEnd;
};
