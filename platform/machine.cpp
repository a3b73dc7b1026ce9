// The model PC: the services of pc.h on top of the Machine record, all but
// those that draw or set colours, which are the display backend's
// (platform/pixel_backend.h).
#include "platform/machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/pixel_backend.h"
#include "platform/pc.h"
#include "platform/rom_font.h"

namespace pc {

Machine machine;

// Any service but the two that detect polling breaks a polling run.
void NoteOtherCall()
{
    machine.lastCall = Machine::LastCall::Other;
    machine.keyPolling.OtherCall();
}

namespace {

// The program waits for a key and none is waiting: the host delivers input.
void AwaitInput()
{
    machine.phase = machine.frameNumber == 0 ? Phase::Title : Phase::GameOver;
    machine.host->AwaitInput();
}

// Ctrl-Break ends the program at its next wait.
void CheckBreak()
{
    if (machine.breakRequested) {
        Terminate(kExitBreak);
    }
}

void WaitUntil(int64_t deadline)
{
    CheckBreak();
    machine.host->WaitUntil(deadline);
    CheckBreak();
}

void ScrollTextUp()
{
    auto& cells = machine.textScreen;
    std::memmove(cells.data(), cells.data() + kTextColumns,
                 sizeof(TextCell) * kTextColumns * (kTextRows - 1));
    for (int c = 0; c < kTextColumns; ++c) {
        cells[(kTextRows - 1) * kTextColumns + c] = TextCell{' ', machine.textAttribute};
    }
}

void TextLineBreak()
{
    machine.cursorColumn = 0;
    if (machine.cursorRow == kTextRows - 1) {
        ScrollTextUp();
    } else {
        ++machine.cursorRow;
    }
}

void TextPut(uint8_t ch)
{
    if (machine.cursorColumn == kTextColumns) {
        TextLineBreak();
    }
    machine.textScreen[machine.cursorRow * kTextColumns + machine.cursorColumn] =
        TextCell{ch, machine.textAttribute};
    ++machine.cursorColumn;
}

void ClearTextScreen()
{
    for (auto& cell : machine.textScreen) {
        cell = TextCell{' ', machine.textAttribute};
    }
    machine.cursorRow = 0;
    machine.cursorColumn = 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Machine: the host side

void Machine::TypeCode(uint8_t code)
{
    keys.Type(code);
}

void Machine::TypeExtended(uint8_t scanCode)
{
    keys.TypeExtended(scanCode);
}

void Machine::SetPointer(int x, int y)
{
    mouseX = input::ClampPointer(x, input::kPointerMaxX);
    mouseY = input::ClampPointer(y, input::kPointerMaxY);
}

void Machine::MovePointer(int dx, int dy)
{
    SetPointer(mouseX + dx, mouseY + dy);
}

bool Machine::InRetrace(int64_t ns) const
{
    int64_t dot = VgaTiming::NsToDots(ns) % VgaTiming::kDotsPerFrame;
    return dot >= VgaTiming::kRetraceStartDot && dot < VgaTiming::kRetraceEndDot;
}

int64_t Machine::NextRetraceEdge(int64_t ns) const
{
    // Edges lie at whole dots; find the first edge dot after the dot of ns,
    // then the first nanosecond that maps onto it.
    int64_t dot = VgaTiming::NsToDots(ns);
    int64_t frameStart = dot - dot % VgaTiming::kDotsPerFrame;
    int64_t inFrame = dot - frameStart;
    int64_t edgeDot;
    if (inFrame < VgaTiming::kRetraceStartDot) {
        edgeDot = frameStart + VgaTiming::kRetraceStartDot;
    } else if (inFrame < VgaTiming::kRetraceEndDot) {
        edgeDot = frameStart + VgaTiming::kRetraceEndDot;
    } else {
        edgeDot = frameStart + VgaTiming::kDotsPerFrame + VgaTiming::kRetraceStartDot;
    }
    int64_t edgeNs = VgaTiming::DotsToNs(edgeDot);
    while (VgaTiming::NsToDots(edgeNs) < edgeDot) {
        ++edgeNs;
    }
    return edgeNs;
}

uint32_t LocalTimeOfDay()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return (static_cast<uint32_t>(local.tm_hour) << 24) | (static_cast<uint32_t>(local.tm_min) << 16) |
           (static_cast<uint32_t>(local.tm_sec) << 8) | static_cast<uint32_t>(now.tv_nsec / 10000000);
}

void Boot(Host* host, uint32_t heapBytes)
{
    machine = Machine{};
    ClearDisplayMemory();
    machine.host = host;
    machine.heapFree = heapBytes;
    ClearTextScreen();
}

namespace {
ExitFunction exitFunction = nullptr;
}

void SetExitFunction(ExitFunction function)
{
    exitFunction = function;
}

[[noreturn]] void Terminate(int exitCode)
{
    std::fflush(stdout);
    machine.phase = Phase::Ended;
    if (machine.host != nullptr) {
        machine.host->ProgramEnding(exitCode);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    if (exitFunction != nullptr) {
        exitFunction(exitCode);
    }
    std::exit(exitCode);
}

// ---------------------------------------------------------------------------
// Heap

Block AllocateBlock(uint16_t size)
{
    NoteOtherCall();
    uint32_t paragraphs = (uint32_t{size} + 15) / 16;
    if (paragraphs * 16 > machine.heapFree) {
        // The report names the failing request as the segment at which the
        // free heap begins and the size asked for.
        uint32_t segment = 0x1000 + machine.heapUsed / 16;
        std::printf("Runtime error 203 at %04X:%04X.\n", static_cast<unsigned>(segment & 0xFFFF),
                    static_cast<unsigned>(size));
        Terminate(kExitOutOfMemory);
    }
    machine.heapFree -= paragraphs * 16;
    machine.heapUsed += paragraphs * 16;
    machine.blocks.push_back(BlockBytes(paragraphs * 16));
    return Block{machine.blocks.back().data()};
}

void ReleaseBlock(Block block, uint16_t size)
{
    NoteOtherCall();
    for (auto it = machine.blocks.begin(); it != machine.blocks.end(); ++it) {
        if (it->data() == block.bytes) {
            uint32_t bytes = (uint32_t{size} + 15) / 16 * 16;
            machine.heapFree += bytes;
            machine.heapUsed -= bytes;
            machine.blocks.erase(it);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// Ports

uint8_t InPort(uint16_t port)
{
    if (port != kInputStatusPort) {
        NoteOtherCall();
        return 0xFF;
    }
    // A second read in a row that would find the bit as the first one did
    // means the program is polling: let the clock run to the next change of
    // the retrace bit instead of spinning.
    bool inRetrace = machine.InRetrace(machine.host->Now());
    if (machine.lastCall == Machine::LastCall::StatusPort && inRetrace == machine.lastStatusInRetrace) {
        WaitUntil(machine.NextRetraceEdge(machine.host->Now()));
        inRetrace = machine.InRetrace(machine.host->Now());
    }
    machine.lastCall = Machine::LastCall::StatusPort;
    machine.keyPolling.OtherCall();
    machine.lastStatusInRetrace = inRetrace;
    return inRetrace ? kVerticalRetraceBit : uint8_t{0};
}

// ---------------------------------------------------------------------------
// Video BIOS

void SetVideoMode(uint8_t mode)
{
    NoteOtherCall();
    machine.videoMode = mode;
    if (mode == kGraphicsMode) {
        ClearDisplayMemory();
    } else {
        ClearTextScreen();
    }
}

FarBytes GetRomFontShapes()
{
    NoteOtherCall();
    return FarBytes{kRomFontShapes};
}

// ---------------------------------------------------------------------------
// Mouse driver

MouseReading MouseGetState()
{
    NoteOtherCall();
    return MouseReading{machine.mouseButtons, machine.mouseX, machine.mouseY};
}

void MouseSetPosition(uint16_t x, uint16_t y)
{
    NoteOtherCall();
    machine.SetPointer(x, y);
}

// ---------------------------------------------------------------------------
// Keyboard and console

bool KeyWaiting()
{
    if (machine.keys.count == 0) {
        // Asked again with nothing come in between: the program waits for a
        // key, so let the host deliver input.
        machine.lastCall = Machine::LastCall::Other;
        if (machine.keyPolling.EmptyAsk()) {
            CheckBreak();
            AwaitInput();
            CheckBreak();
        }
        return machine.keys.count != 0;
    }
    NoteOtherCall();
    return true;
}

uint8_t GetKeyChar()
{
    NoteOtherCall();
    CheckBreak();
    while (machine.keys.count == 0) {
        AwaitInput();
        CheckBreak();
    }
    return machine.keys.Take();
}

void PauseMs(uint16_t ms)
{
    NoteOtherCall();
    if (ms == 0) {
        return;
    }
    WaitUntil(machine.host->Now() + int64_t{ms} * 1000000);
}

void EnterTextMode()
{
    SetVideoMode(kTextMode);
    // The attribute under the cursor at program start, blink bit cleared;
    // the model starts with light grey on black.
    machine.textAttribute = 0x07;
    ClearTextScreen();
}

void WriteTextLine(const uint8_t* chars, uint8_t length)
{
    NoteOtherCall();
    for (uint8_t i = 0; i < length; ++i) {
        TextPut(chars[i]);
    }
    TextLineBreak();
}

// ---------------------------------------------------------------------------
// Clock and instrumentation

uint32_t GetTimeOfDay()
{
    NoteOtherCall();
    return machine.host->TimeOfDay();
}

void MarkFrameStart()
{
    NoteOtherCall();
    ++machine.frameNumber;
    machine.phase = Phase::Play;
    machine.host->FrameStarted(machine.frameNumber);
}

void MarkFrameEnd()
{
    NoteOtherCall();
    machine.host->FrameEnded(machine.frameNumber);
}

} // namespace pc
