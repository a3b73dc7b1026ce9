// The PC services of pc.h on a real PC under DOS: surfaces in their own
// segments, DOS memory blocks, the DAC ports, the video BIOS, the text
// screen at B800h and the end of the program. The keyboard, the mouse, the
// retrace port, pauses and the time of day are in release.cpp (the release
// program) or replay.cpp (the test program).
#include "platform/dos/changes.h"
#include "platform/dos/dos.h"
#include "platform/dos/exit_codes.h"
#include "platform/pc.h"

extern "C" {
uint16_t dosProgramPrefix;
volatile uint8_t dosBreakRequested;
}

namespace pc::dos {

uint32_t nearLinear;
uint32_t farBias;

namespace {

constexpr uint32_t kFarBase = 0x100000; // where broden.ld links the far data
constexpr uint16_t kTextSegment = 0xB800;
constexpr uint8_t kTextColumns = 80;
constexpr uint8_t kTextRows = 25;
constexpr uint8_t kBlinkBit = 0x80;

// Ctrl-Break from the keyboard BIOS and Ctrl-C from DOS.
constexpr uint8_t kBreakVectors[2] = {0x1B, 0x23};
uint32_t savedVectors[2];
bool vectorsHooked = false;

// Light grey on black: the credits' attribute when the one found at start
// cannot be read.
constexpr uint8_t kDefaultAttribute = 0x07;
uint8_t textAttribute = kDefaultAttribute;

// Set while the program has the 320x200 mode (or any mode but text) on.
bool leftTextMode = false;
bool timerTaken = false;

uint16_t NearSegment()
{
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

uint32_t GetVector(uint8_t n)
{
    Regs r{};
    r.ax = static_cast<uint16_t>(0x3500 | n);
    dosInt0x21(&r);
    return (uint32_t{r.es} << 16) | r.bx;
}

void SetVector(uint8_t n, uint32_t vector)
{
    // Straight into the vector table, so that any segment can be put back.
    asm volatile("cli");
    PokeFarWord(0, static_cast<uint16_t>(4 * n), static_cast<uint16_t>(vector & 0xFFFF));
    PokeFarWord(0, static_cast<uint16_t>(4 * n + 2), static_cast<uint16_t>(vector >> 16));
    asm volatile("sti");
}

void RestoreVectors()
{
    if (!vectorsHooked) {
        return;
    }
    for (int i = 0; i < 2; ++i) {
        SetVector(kBreakVectors[i], savedVectors[i]);
    }
    vectorsHooked = false;
}

void HexWord(char* out, uint16_t v)
{
    for (int i = 3; i >= 0; --i) {
        uint8_t d = v & 15;
        out[i] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        v = static_cast<uint16_t>(v >> 4);
    }
}

void CursorPosition(uint8_t& row, uint8_t& column)
{
    Regs r{};
    r.ax = 0x0300;
    dosInt0x10(&r);
    row = static_cast<uint8_t>(r.dx >> 8);
    column = static_cast<uint8_t>(r.dx & 0xFF);
}

void SetCursorPosition(uint8_t row, uint8_t column)
{
    Regs r{};
    r.ax = 0x0200;
    r.dx = static_cast<uint16_t>((row << 8) | column);
    dosInt0x10(&r);
}

// The cursor moves to the next row's start; at the bottom the screen
// scrolls up a row, the new row in the text attribute.
void TextLineBreak(uint8_t& row, uint8_t& column)
{
    column = 0;
    if (row == kTextRows - 1) {
        Regs r{};
        r.ax = 0x0601;
        r.bx = static_cast<uint16_t>(textAttribute << 8);
        r.cx = 0;
        r.dx = static_cast<uint16_t>(((kTextRows - 1) << 8) | (kTextColumns - 1));
        dosInt0x10(&r);
    } else {
        ++row;
    }
}

// The PIT's channel 0 as a rate generator (mode 2) with the BIOS's own
// period, 65536 counts: the BIOS runs it as a square wave, whose count falls
// twice a period; this one falls once, steadily, and the tick rate stays as
// it was. Mode 3 again when the program ends.
void TakeTimer(bool on)
{
    OutByte(kTimerControlPort, on ? 0x34 : 0x36);
    OutByte(kTimerCounterPort, 0);
    OutByte(kTimerCounterPort, 0);
    timerTaken = on;
}

// Channel 0's count, turned to count up: 1193182 a second, round every
// 65536.
uint16_t TimerUpCount()
{
    OutByte(kTimerControlPort, 0x00); // latch channel 0
    uint8_t low = InByte(kTimerCounterPort);
    uint8_t high = InByte(kTimerCounterPort);
    return static_cast<uint16_t>(0 - ((high << 8) | low));
}

bool InTextMode()
{
    uint8_t mode = PeekFar(kBiosData, 0x49);
    return mode <= 3 || mode == 7;
}

// The attribute under the cursor at start, blink bit cleared; light grey on
// black when the program was started in a graphics mode (no attribute to
// read) or the colours found are the same (nothing written in them could
// be read).
uint8_t StartAttribute()
{
    if (!InTextMode()) {
        return kDefaultAttribute;
    }
    Regs r{};
    r.ax = 0x0800;
    dosInt0x10(&r);
    uint8_t a = static_cast<uint8_t>((r.ax >> 8) & ~kBlinkBit);
    return (a & 0x0F) == (a >> 4) ? kDefaultAttribute : a;
}

} // namespace

uint32_t TimerCount()
{
    // With interrupts off, the tick and the count are read at one moment;
    // a count that has just come round while its timer interrupt is still
    // waiting at the interrupt controller (its request bit set) belongs to
    // the tick that interrupt will count.
    uint32_t flags;
    asm volatile("pushfl\n\tpopl %0\n\tcli" : "=r"(flags) : : "memory");
    uint16_t tick = BiosTick();
    uint16_t up = TimerUpCount();
    OutByte(kInterruptControllerPort, 0x0A); // read the request register
    bool timerWaiting = (InByte(kInterruptControllerPort) & 0x01) != 0;
    asm volatile("pushl %0\n\tpopfl" : : "r"(flags) : "memory", "cc");
    if (timerWaiting && up < 0x8000) {
        ++tick;
    }
    return (uint32_t{tick} << 16) | up;
}

bool WriteHandle(uint16_t handle, const void* bytes, uint16_t count)
{
    Regs r{};
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = count;
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(bytes));
    dosInt0x21(&r);
    return (r.flags & kCarryFlag) == 0 && r.ax == count;
}

[[noreturn]] void Exit(uint8_t code)
{
    BeforeExit(code);
    RestoreVectors();
    if (timerTaken) {
        TakeTimer(false);
    }
    if (leftTextMode) {
        SetMode(kTextMode); // whatever ends the program, the prompt comes back on a text screen
    }
    for (;;) {
        Regs r{};
        r.ax = static_cast<uint16_t>(0x4C00 | code);
        dosInt0x21(&r);
    }
}

void CheckBreak()
{
    if (dosBreakRequested != 0) {
        Exit(kExitBreak);
    }
}

void Spin(uint16_t ms)
{
    // The counts of `ms` milliseconds, 1193.182 a millisecond, summed from
    // the steps of the count as it runs: however fast the processor, the
    // wait lasts that long.
    const uint32_t counts = uint32_t{ms} * 1193u + uint32_t{ms} * 182u / 1000u;
    uint32_t passed = 0;
    uint16_t last = TimerUpCount();
    while (passed < counts) {
        uint16_t now = TimerUpCount();
        passed += static_cast<uint16_t>(now - last);
        last = now;
    }
}

void SetMode(uint8_t mode)
{
    Regs r{};
    r.ax = mode;
    dosInt0x10(&r);
    MarkAllWritten(pc::DisplayMemory().segment);
    leftTextMode = mode != kTextMode;
}

[[gnu::weak]] void AfterVideoMode(uint8_t /*mode*/) {}

bool HasVga()
{
    // INT 10h AX=1A00h, the display combination: a BIOS that knows the
    // function returns 1Ah in AL, and 7 or 8 (VGA mono or colour) in BL.
    Regs r{};
    r.ax = 0x1A00;
    dosInt0x10(&r);
    uint8_t active = static_cast<uint8_t>(r.bx & 0xFF);
    return (r.ax & 0xFF) == 0x1A && (active == 0x07 || active == 0x08);
}

[[noreturn]] void Refuse(const char* message, uint8_t code)
{
    uint16_t n = 0;
    while (message[n] != 0) {
        ++n;
    }
    WriteHandle(1, message, n);
    WriteHandle(1, "\r\n", 2);
    Exit(code);
}

void StartPlatform()
{
    uint16_t near = NearSegment();
    nearLinear = uint32_t{near} << 4;
    farBias = (uint32_t{static_cast<uint16_t>(dosProgramPrefix + 0x10)} << 4) - kFarBase;

    textAttribute = StartAttribute();
    TrackSurface(pc::DisplayMemory().segment);

    for (int i = 0; i < 2; ++i) {
        savedVectors[i] = GetVector(kBreakVectors[i]);
    }
    vectorsHooked = true;
    uint32_t handler = (uint32_t{near} << 16) |
                       static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&dosBreakHandler));
    for (int i = 0; i < 2; ++i) {
        SetVector(kBreakVectors[i], handler);
    }
    TakeTimer(true);
}

} // namespace pc::dos

namespace pc {

using namespace dos;

void ZeroSurface(Surface s)
{
    ZeroFar(s.segment, kSurfaceBytes / 4);
    MarkZeroed(s.segment);
}

// Only what can differ (changes.h): the destination ends as a copy of all
// 64000 bytes would leave it.
void MoveSurface(Surface source, Surface destination)
{
    CopyChanges(source.segment, destination.segment);
}

void MovePicture(FarBytes source, Surface destination)
{
    MoveFar(FarOf(LinearOf(source.bytes)), FarAddress{destination.segment, 0}, kSurfaceBytes / 4);
    MarkAllWritten(destination.segment);
}

// The report names the place of the failed request: the near segment and
// the return address of the call.
Block AllocateBlock(uint16_t size)
{
    Regs r{};
    r.ax = 0x4800;
    r.bx = static_cast<uint16_t>((uint32_t{size} + 15) / 16);
    dosInt0x21(&r);
    if ((r.flags & kCarryFlag) != 0) {
        char report[] = "Runtime error 203 at ssss:oooo.\r\n";
        HexWord(report + 21, NearSegment());
        HexWord(report + 26,
                static_cast<uint16_t>(reinterpret_cast<uintptr_t>(__builtin_return_address(0))));
        WriteHandle(1, report, sizeof report - 1);
        Exit(kExitOutOfMemory);
    }
    TrackSurface(r.ax);
    return Block{r.ax};
}

void ReleaseBlock(Block block, uint16_t /*size*/)
{
    ForgetSurface(block.segment);
    Regs r{};
    r.ax = 0x4900;
    r.es = block.segment;
    dosInt0x21(&r);
}

void OutPort(uint16_t port, uint8_t value)
{
    OutByte(port, value);
}

void OutPortBytes(uint16_t port, FarBytes values, uint16_t index, uint16_t count)
{
    if (count != 0) {
        OutBytes(port, FarOf(LinearOf(values.bytes) + index), count);
    }
}

void OutDacEntries(FarBytes records, uint16_t index, uint16_t count)
{
    uint32_t at = LinearOf(records.bytes) + index;
    for (uint16_t i = 0; i < count; ++i, at += 4) {
        FarAddress entry = FarOf(at);
        OutByte(kDacWriteIndexPort, PeekFar(entry.segment, entry.offset));
        OutBytes(kDacDataPort, FarOf(at + 1), 3);
    }
}

void SetVideoMode(uint8_t mode)
{
    SetMode(mode);
    AfterVideoMode(mode);
}

void EnterTextMode()
{
    SetMode(kTextMode);
}

void WriteTextLine(const uint8_t* chars, uint8_t length)
{
    uint8_t row, column;
    CursorPosition(row, column);
    for (uint8_t i = 0; i < length; ++i) {
        if (column == kTextColumns) {
            TextLineBreak(row, column);
        }
        PokeFarWord(kTextSegment, static_cast<uint16_t>(2 * (row * kTextColumns + column)),
                    static_cast<uint16_t>((textAttribute << 8) | chars[i]));
        ++column;
    }
    TextLineBreak(row, column);
    SetCursorPosition(row, column);
}

} // namespace pc
