// The model PC behind pc.h: what the hardware and the BIOS, DOS and mouse
// driver hold. Hosts read its display and text screen and feed its mouse and
// keyboard; the game reaches it only through pc.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/host.h"
#include "platform/input_rules.h"
#include "platform/pc.h"

namespace pc {

// VGA timing of the 320x200 mode: a 25.175 MHz dot clock, 800 dots a line,
// 449 lines a frame (70.086 frames a second). Vertical retrace covers lines
// 412 and 413.
struct VgaTiming {
    static constexpr int64_t kDotsPerFrame = 800 * 449;
    static constexpr int64_t kRetraceStartDot = 800 * 412;
    static constexpr int64_t kRetraceEndDot = 800 * 414;

    // Dots to nanoseconds and back: 1 dot = 1e9 / 25175000 ns = 40000/1007 ns.
    static constexpr int64_t DotsToNs(int64_t dots) { return dots * 40000 / 1007; }
    static constexpr int64_t NsToDots(int64_t ns) { return ns * 1007 / 40000; }

    static constexpr int64_t kFrameNs = kDotsPerFrame * 40000 / 1007; // 14268123 ns
};

// The free DOS memory of a run when the host names none.
constexpr uint32_t kDefaultHeapBytes = 600000;

struct TextCell {
    uint8_t character = ' ';
    uint8_t attribute = 0x07;
};

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;

// Where the program stands, as the hosts report it: the title (waiting
// for a key before any frame has run), play, the game-over message (waiting
// for a key after the frames), or ended. The model sets it; hosts only read.
enum class Phase : uint8_t { Title, Play, GameOver, Ended };

struct Machine {
    // --- host and clock
    Host* host = nullptr;

    // --- VGA
    uint8_t videoMode = kTextMode;
    std::array<std::array<uint8_t, 3>, 256> dac{};
    uint8_t dacWriteIndex = 0;
    uint8_t dacComponent = 0; // 0 red, 1 green, 2 blue of the entry at dacWriteIndex

    std::array<TextCell, kTextColumns * kTextRows> textScreen{};
    int cursorRow = 0;
    int cursorColumn = 0;
    uint8_t textAttribute = 0x07;

    // --- mouse driver
    uint16_t mouseX = 0;
    uint16_t mouseY = 0;
    uint16_t mouseButtons = 0;

    // --- keyboard buffer (character codes; an extended key takes two)
    static constexpr std::size_t kKeyBufferSize = input::KeyBuffer::kSize;
    input::KeyBuffer keys;
    bool breakRequested = false; // Ctrl-Break: the program ends at its next wait

    // --- DOS heap
    uint32_t heapFree = kDefaultHeapBytes;
    uint32_t heapUsed = 0;
    std::vector<std::vector<uint8_t>> blocks;

    // --- instrumentation
    uint32_t frameNumber = 0; // the frame now running, or the last one
    Phase phase = Phase::Title;

    // --- polling detection: the last service called, so that a program
    // that polls the status port or the keyboard in a loop waits instead of
    // spinning.
    enum class LastCall { Other, StatusPort };
    LastCall lastCall = LastCall::Other;
    input::KeyPolling keyPolling;
    bool lastStatusInRetrace = false;

    // --- host side
    void TypeCode(uint8_t code);          // one character code into the buffer
    void TypeExtended(uint8_t scanCode);  // 0, then the scan code
    void SetPointer(int x, int y);        // absolute, clamped to 0..319 x 0..199
    void MovePointer(int dx, int dy);     // relative, clamped likewise
    void SetButtons(uint16_t buttons) { mouseButtons = buttons; }
    void RequestBreak() { breakRequested = true; }
    bool InRetrace(int64_t ns) const;
    int64_t NextRetraceEdge(int64_t ns) const; // first time after ns at which bit 3 changes
};

extern Machine machine;

// The local time of day packed as GetTimeOfDay reports it, for hosts that
// do not fix the seed.
uint32_t LocalTimeOfDay();

// Resets the machine to its power-on state and attaches a host.
void Boot(Host* host, uint32_t heapBytes);

// Ends the program with `exitCode`: the host writes what it must, then the
// process exits. Never returns.
[[noreturn]] void Terminate(int exitCode);

// What Terminate calls last, std::exit unless replaced. A harness that runs
// whole programs one after another in one process ends each here; its
// function must not return.
using ExitFunction = void (*)(int exitCode);
void SetExitFunction(ExitFunction exitFunction);

} // namespace pc
