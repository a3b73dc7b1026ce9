/*
 * Brings the game to a repeatable start of play, runs it one frame at a time and captures what it
 * draws. StartPlay boots the machine before anything else and fixes the random state last, so
 * tests call it before they change gameState. The helpers share the global game state, machine,
 * workBuffer and random generator.
 */
#include "rules_fixture.h"

#include <gtest/gtest.h>

#include "game/input.h"
#include "game/main_sequence.h"
#include "game/random.h"
#include "game/state.h"
#include "game/frame_loop.h"
#include "platform/machine.h"
#include "render/surfaces.h"
#include "render/text.h"

void SetStartOfPlay()
{
    SetStartOfGame();
    PlacePlayer();
    ReadMouse();
    // The first drop over the first column, and the random numbers as they
    // were.
    const uint32_t random = RandomState();
    SetUpPlay();
    SetRandomState(random);
    gameState.dropX = gameState.columnX[0];
}

TestHost& StartPlay()
{
    TestHost& host = BootForTest();
    LoadRomFont();
    SetStartOfPlay();
    SetRandomState(12345);
    return host;
}

void PointMouse(uint16_t x, uint16_t buttons)
{
    pc::machine.SetPointer(x, pc::machine.mouseY);
    pc::machine.SetButtons(buttons);
}

void RunOneFrame()
{
    pc::machine.TypeCode(pc::kEscKey);
    RunFrameLoop();
    gameState.lastKey = 0;
}

std::vector<uint8_t> Pixels(pc::Surface surface)
{
    return std::vector<uint8_t>(surface.bytes, surface.bytes + pc::kSurfaceBytes);
}

std::vector<uint8_t> DrawnAlone(const std::function<void()>& draws)
{
    const std::vector<uint8_t> saved = Pixels(workBuffer);
    ClearSurface(workBuffer);
    draws();
    std::vector<uint8_t> drawn = Pixels(workBuffer);
    std::copy(saved.begin(), saved.end(), workBuffer.bytes);
    return drawn;
}

uint32_t FindRandomState(const std::function<bool()>& wanted)
{
    // Tries the states in rising order, so a test gets the same one on every run. The trial draws
    // move the generator on, hence the second SetRandomState on success.
    for (uint32_t state = 1; state < 1000000; ++state) {
        SetRandomState(state);
        if (wanted()) {
            SetRandomState(state);
            return state;
        }
    }
    ADD_FAILURE() << "no random state gives the wanted draws";
    return 0;
}

void WatchingHost::Attach(const TestHost& booted)
{
    // Copies only the TestHost part, so callbacks already set stay. The machine keeps a pointer to
    // this object, which must outlive its use.
    static_cast<TestHost&>(*this) = booted;
    pc::machine.host = this;
}

void WatchingHost::WaitUntil(int64_t deadline)
{
    waitLengths.push_back(deadline - now);
    TestHost::WaitUntil(deadline);
}

void WatchingHost::Presented()
{
    TestHost::Presented();
    if (onPresent) {
        onPresent();
    }
}

void WatchingHost::FrameEnded(uint32_t frame)
{
    if (onFrameEnd) {
        onFrameEnd(frame);
    }
}
