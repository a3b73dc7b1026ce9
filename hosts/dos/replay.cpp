// The test program BRODENT.EXE: the same game and the same DOS services as
// BRODEN.EXE, but its input, its clock and its character shapes are those
// of the model PC that the other hosts run, so that a run can be compared
// with theirs state for state and picture for picture.
//
//   BRODENT REPLAY LOG
//
// REPLAY is a script turned into records by `dostool replay`; LOG receives
// what the run did (read back by `dostool`). The keyboard buffer, the
// pointer's bounds, the key typed ahead when the program waits for one and
// the moments at which script lines take effect are the model PC's own
// rules (platform/input_rules.h, through hosts/dos/replay_input.h). The
// retrace wait and the pauses return at once, unless
// the replay asks for real timing; then each frame is timed instead (see
// scripts/dos_bench.sh).
#include "game/frame_loop.h"
#include "game/main_sequence.h"
#include "game/state.h"
#include "platform/dos/dos.h"
#include "hosts/dos/replay_format.h"
#include "hosts/dos/replay_input.h"
#include "platform/pc.h"
#include "platform/rom_font.h"

namespace {

using namespace pc::dos;
using namespace replay;

// ---------------------------------------------------------------------------
// DOS files

uint16_t OpenFile(const char* name, bool create)
{
    Regs r{};
    r.ax = create ? 0x3C00 : 0x3D00;
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
    dosInt0x21(&r);
    return (r.flags & kCarryFlag) != 0 ? 0xFFFF : r.ax;
}

uint16_t ReadFile(uint16_t handle, void* bytes, uint16_t count)
{
    Regs r{};
    r.ax = 0x3F00;
    r.bx = handle;
    r.cx = count;
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(bytes));
    dosInt0x21(&r);
    return (r.flags & kCarryFlag) != 0 ? 0 : r.ax;
}

void CloseFile(uint16_t handle)
{
    Regs r{};
    r.ax = 0x3E00;
    r.bx = handle;
    dosInt0x21(&r);
}

[[noreturn]] void Fail(const char* message)
{
    uint16_t n = 0;
    while (message[n] != 0) {
        ++n;
    }
    WriteHandle(1, message, n);
    WriteHandle(1, "\r\n", 2);
    SetMode(pc::kTextMode);
    Exit(1);
}

// ---------------------------------------------------------------------------
// The log, through a buffer

uint16_t logHandle = 0xFFFF;
uint8_t logBuffer[4096];
uint16_t logFill = 0;

void FlushLog()
{
    if (logFill != 0 && !WriteHandle(logHandle, logBuffer, logFill)) {
        logHandle = 0xFFFF;
        Fail("BRODENT: cannot write the log");
    }
    logFill = 0;
}

void LogBytes(const void* bytes, uint16_t count)
{
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    while (count != 0) {
        if (logFill == sizeof logBuffer) {
            FlushLog();
        }
        uint16_t room = static_cast<uint16_t>(sizeof logBuffer - logFill);
        uint16_t n = count < room ? count : room;
        for (uint16_t i = 0; i < n; ++i) {
            logBuffer[logFill + i] = b[i];
        }
        logFill = static_cast<uint16_t>(logFill + n);
        b += n;
        count = static_cast<uint16_t>(count - n);
    }
}

// Bytes 0 .. count - 1 of another segment (count a multiple of 4), through
// the buffer.
void LogFar(uint16_t segment, uint16_t count)
{
    FlushLog();
    for (uint32_t offset = 0; offset < count; offset += sizeof logBuffer) {
        uint32_t left = count - offset;
        uint16_t n = static_cast<uint16_t>(left < sizeof logBuffer ? left : sizeof logBuffer);
        MoveFar(FarAddress{segment, static_cast<uint16_t>(offset)},
                FarAddress{static_cast<uint16_t>(nearLinear >> 4),
                           static_cast<uint16_t>(reinterpret_cast<uintptr_t>(logBuffer))},
                static_cast<uint16_t>(n / 4));
        logFill = n;
        FlushLog();
    }
}

// ---------------------------------------------------------------------------
// The replay

uint16_t replayHandle = 0xFFFF;
Header header;
KeyLine keyLines[kMaxKeyLines];
KeyStroke keyStrokes[kMaxKeyStrokes];

// The stream of script lines, read ahead a few records at a time.
struct FileLines {
    Line buffer[32] = {};
    uint16_t fill = 0;
    uint16_t at = 0;

    Line ReadLine()
    {
        if (at == fill) {
            uint16_t got = ReadFile(replayHandle, buffer, sizeof buffer);
            fill = static_cast<uint16_t>(got / sizeof(Line));
            at = 0;
            if (fill == 0) {
                Fail("BRODENT: the replay ends early");
            }
        }
        return buffer[at++];
    }
};

constinit FileLines fileLines;
constinit ReplayInput<FileLines> replayInput;

uint32_t frameNumber = 0;

// The program waits for a key and none waits: the script's next keys come
// now, or the run ends as the headless host ends it.
void AwaitInput()
{
    if (!replayInput.KeyWanted()) {
        Exit(pc::kExitBreak);
    }
}

// ---------------------------------------------------------------------------
// Frame timing (real timing only), on the PIT (TimerCount, dos.h). Per
// frame: the time from its start to the next frame's start, and the part of
// it spent waiting for the retrace; kept in a DOS block of their own and logged at the end, so that
// writing the log costs no frame anything.

bool realTiming = false;
uint32_t frameStartCount = 0;
uint32_t waitStartCount = 0;
uint32_t waitedCounts = 0;
bool waiting = false;
bool sawRetrace = false;

constexpr uint16_t kTimedFramesMax = 8000;
uint16_t timesSegment = 0;
uint16_t timedFrames = 0;

void KeepTime(uint32_t counts)
{
    uint16_t at = static_cast<uint16_t>(8 * timedFrames);
    PokeFarWord(timesSegment, at, static_cast<uint16_t>(counts));
    PokeFarWord(timesSegment, static_cast<uint16_t>(at + 2), static_cast<uint16_t>(counts >> 16));
    PokeFarWord(timesSegment, static_cast<uint16_t>(at + 4), static_cast<uint16_t>(waitedCounts));
    PokeFarWord(timesSegment, static_cast<uint16_t>(at + 6), static_cast<uint16_t>(waitedCounts >> 16));
    ++timedFrames;
}

void LogRecordHeader(uint8_t kind, uint32_t frame)
{
    LogBytes(&kind, 1);
    LogBytes(&frame, 4);
}

void LogPicture(uint32_t frame)
{
    LogRecordHeader(kPictureRecord, frame);
    LogFar(pc::DisplayMemory().segment, pc::kSurfaceBytes);
    uint8_t dac[768];
    OutByte(0x3C7, 0);
    for (uint16_t i = 0; i < sizeof dac; ++i) {
        dac[i] = InByte(0x3C9);
    }
    LogBytes(dac, sizeof dac);
}

void LogEnd(uint8_t code)
{
    if (logHandle == 0xFFFF) {
        return;
    }
    if (realTiming) {
        for (uint16_t i = 0; i < timedFrames; ++i) {
            uint32_t counts[2];
            for (uint16_t w = 0; w < 4; ++w) {
                reinterpret_cast<uint16_t*>(counts)[w] =
                    PeekFarWord(timesSegment, static_cast<uint16_t>(8 * i + 2 * w));
            }
            LogRecordHeader(kTimeRecord, i + 1u);
            LogBytes(counts, sizeof counts);
        }
    }
    LogRecordHeader(kEndRecord, frameNumber);
    LogBytes(&code, 1);
    if (code == 0) {
        LogFar(0xB800, 4000);
        uint16_t cursor = PeekFarWord(kBiosData, 0x50);
        LogBytes(&cursor, 2);
    }
    FlushLog();
    CloseFile(logHandle);
    logHandle = 0xFFFF;
}

// The file names from the command tail.
char replayName[64];
char logName[64];

void ReadArguments()
{
    uint16_t psp = dosProgramPrefix;
    uint8_t length = PeekFar(psp, 0x80);
    char* names[2] = {replayName, logName};
    uint16_t at = 0x81;
    uint16_t end = static_cast<uint16_t>(0x81 + length);
    for (char* name : names) {
        while (at < end && PeekFar(psp, at) == ' ') {
            ++at;
        }
        int n = 0;
        while (at < end && PeekFar(psp, at) != ' ' && n < 63) {
            name[n++] = static_cast<char>(PeekFar(psp, at++));
        }
        name[n] = 0;
        if (n == 0) {
            Fail("usage: BRODENT REPLAY LOG");
        }
    }
}

void ReadReplay()
{
    replayHandle = OpenFile(replayName, false);
    if (replayHandle == 0xFFFF) {
        Fail("BRODENT: cannot open the replay");
    }
    if (ReadFile(replayHandle, &header, sizeof header) != sizeof header ||
        header.magic != kMagic || header.version != kVersion || header.keyLineCount > kMaxKeyLines ||
        header.keyStrokeCount > kMaxKeyStrokes) {
        Fail("BRODENT: not a replay of this version");
    }
    uint16_t lineBytes = static_cast<uint16_t>(header.keyLineCount * sizeof(KeyLine));
    uint16_t strokeBytes = static_cast<uint16_t>(header.keyStrokeCount * sizeof(KeyStroke));
    if (ReadFile(replayHandle, keyLines, lineBytes) != lineBytes ||
        ReadFile(replayHandle, keyStrokes, strokeBytes) != strokeBytes) {
        Fail("BRODENT: the replay ends early");
    }
    replayInput.Begin(&fileLines, header.lineCount, keyLines, header.keyLineCount, keyStrokes);
    realTiming = (header.flags & kRealTiming) != 0;
    if (realTiming) {
        Regs r{};
        r.ax = 0x4800;
        r.bx = static_cast<uint16_t>(8u * kTimedFramesMax / 16);
        dosInt0x21(&r);
        if ((r.flags & kCarryFlag) != 0) {
            Fail("BRODENT: no memory for the frame times");
        }
        timesSegment = r.ax;
    }
}

} // namespace

namespace pc::dos {

void BeforeExit(uint8_t code)
{
    LogEnd(code);
}

} // namespace pc::dos

namespace pc {

uint8_t InPort(uint16_t port)
{
    replayInput.polling.OtherCall();
    if (realTiming) {
        uint8_t v = InByte(port);
        if (port == kInputStatusPort) {
            if (!waiting) {
                waiting = true;
                sawRetrace = false;
                waitStartCount = TimerCount();
            }
            if ((v & kVerticalRetraceBit) != 0) {
                sawRetrace = true;
            } else if (sawRetrace) {
                // The retrace is over: the wait returns with this read.
                waiting = false;
                waitedCounts += TimerCount() - waitStartCount;
            }
        }
        return v;
    }
    // Without real timing every retrace has just begun and ends at the next
    // read: a wait returns at once.
    static uint8_t next = kVerticalRetraceBit;
    uint8_t v = next;
    next = static_cast<uint8_t>(next ^ kVerticalRetraceBit);
    return v;
}

FarBytes GetRomFontShapes()
{
    replayInput.polling.OtherCall();
    return FarBytes{kRomFontShapes};
}

MouseReading MouseGetState()
{
    replayInput.polling.OtherCall();
    return MouseReading{replayInput.buttons, replayInput.pointerX, replayInput.pointerY};
}

void MouseSetPosition(uint16_t x, uint16_t y)
{
    replayInput.polling.OtherCall();
    replayInput.SetPointer(x, y);
}

bool KeyWaiting()
{
    if (replayInput.keys.count == 0) {
        if (replayInput.polling.EmptyAsk()) {
            AwaitInput();
        }
        return replayInput.keys.count != 0;
    }
    replayInput.polling.OtherCall();
    return true;
}

uint8_t GetKeyChar()
{
    replayInput.polling.OtherCall();
    while (replayInput.keys.count == 0) {
        AwaitInput();
    }
    return replayInput.keys.Take();
}

void PauseMs(uint16_t ms)
{
    replayInput.polling.OtherCall();
    if (realTiming && ms != 0) {
        Spin(ms);
    }
}

uint32_t GetTimeOfDay()
{
    replayInput.polling.OtherCall();
    return header.seed;
}

void MarkFrameStart()
{
    replayInput.polling.OtherCall();
    if (realTiming) {
        uint32_t now = TimerCount();
        if (frameNumber != 0 && timedFrames < kTimedFramesMax) {
            KeepTime(now - frameStartCount);
        }
        waitedCounts = 0;
        frameStartCount = now;
    }
    ++frameNumber;
    replayInput.FrameStarted(frameNumber);
}

void MarkFrameEnd()
{
    replayInput.polling.OtherCall();
    if (realTiming) {
        return; // the states are the same as without timing; only the times count
    }
    LogRecordHeader(kStateRecord, frameNumber);
    LogBytes(&gameState, sizeof gameState);
    bool last = FrameLoopEnds();
    if (header.pictureEvery != 0 && (frameNumber % header.pictureEvery == 0 || last)) {
        LogPicture(frameNumber);
    }
}

} // namespace pc

static_assert(sizeof(GameState) == kGameStateBytes);

int main()
{
    ReadArguments();
    ReadReplay();
    logHandle = OpenFile(logName, true);
    if (logHandle == 0xFFFF) {
        Fail("BRODENT: cannot create the log");
    }
    pc::dos::StartPlatform();
    GameMain();
    pc::dos::Exit(0);
}
