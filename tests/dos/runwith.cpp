// RUNWITH: the DOS test driver. Prepares the machine as a test asks, runs a
// program, and writes down what the program left behind.
//
//   RUNWITH [option ...] [PROGRAM [ARGUMENTS]]
//
//   /Kxxxx     puts key word xxxx (hex: scan code, character) into the BIOS
//              keyboard buffer now
//   /Tn,xxxx   puts key word xxxx into the buffer n timer ticks after the
//              program starts
//   /Bn        n ticks after the start, Ctrl-Break as the keyboard BIOS
//              gives it: the buffer emptied, a word 0 put in, INT 1Bh called
//   /Mn        keeps all free DOS memory but n KB for itself while the
//              program runs
//   /Axx       puts attribute xx (hex) into the text cell under the cursor
//   /S         sets the 80x25 text mode (a program before may have left
//              another one on)
//   /Vxx       sets video mode xx (hex), as a program before might leave it
//   /Z         points the mouse driver's vector (INT 33h) at 0000:0000 while
//              the program runs, as on a PC with no driver loaded
//   /I         points it at a bare IRET instead
//
// With a program it writes RESULT.TXT ("exit C type T vectors same|changed
// mode M": the exit code and termination type from DOS, whether INT 1Bh and
// INT 23h are what they were before, and the video mode left behind) and
// SCREEN.BIN (the 4000 bytes of the text screen at B800h, then the cursor's
// column and row); PICTURE.BIN (the 64000 bytes at A000h, then the 768
// DAC values) when the program left the 320x200 mode on, or, with /B, as
// they were when Ctrl-Break came in that mode. It ends with the program's
// exit code, so that a batch file sees it as ERRORLEVEL.
#include <cstdint>

#include "platform/dos/dos.h"

using pc::dos::Regs;
using pc::dos::dosInt0x16;
using pc::dos::dosInt0x21;

extern "C" {
void driverTimerHandler();
void driverIret();
uint32_t driverPreviousTimer;
void driverTick();
}

namespace {

struct TimedKey {
    uint16_t tick;
    uint16_t word;
    bool isBreak;
};

constexpr int kMaxTimed = 32;
TimedKey timed[kMaxTimed];
int timedCount = 0;
volatile uint16_t ticks = 0;
bool running = false;

constexpr uint8_t kMouseVector = 0x33;
constexpr uint16_t kPictureBytes = 64000;
constexpr uint16_t kDacBytes = 768;

// The picture at the moment of a /B break: a DOS block for the display
// memory, the DAC values here.
uint16_t captureSegment = 0;
bool captured = false;
uint8_t capturedDac[kDacBytes];

char commandTail[130];
char program[80];
char programTail[130];

void Fail(const char* message)
{
    uint16_t n = 0;
    while (message[n] != 0) {
        ++n;
    }
    pc::dos::WriteHandle(1, message, n);
    pc::dos::WriteHandle(1, "\r\n", 2);
    pc::dos::Exit(1);
}

bool ParseHex(const char*& p, uint16_t& value)
{
    value = 0;
    int digits = 0;
    for (;; ++p, ++digits) {
        char c = *p;
        uint16_t d;
        if (c >= '0' && c <= '9') {
            d = static_cast<uint16_t>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            d = static_cast<uint16_t>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<uint16_t>(c - 'a' + 10);
        } else {
            break;
        }
        value = static_cast<uint16_t>(value * 16 + d);
    }
    return digits > 0;
}

bool ParseDecimal(const char*& p, uint16_t& value)
{
    value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
        value = static_cast<uint16_t>(value * 10 + (*p - '0'));
    }
    return digits > 0;
}

void StuffKey(uint16_t word)
{
    Regs r{};
    r.ax = 0x0500;
    r.cx = word;
    dosInt0x16(&r);
}

uint32_t GetVector(uint8_t n)
{
    return (uint32_t{pc::dos::PeekFarWord(0, static_cast<uint16_t>(4 * n + 2))} << 16) |
           pc::dos::PeekFarWord(0, static_cast<uint16_t>(4 * n));
}

void SetVector(uint8_t n, uint32_t v)
{
    asm volatile("cli");
    pc::dos::PokeFarWord(0, static_cast<uint16_t>(4 * n), static_cast<uint16_t>(v & 0xFFFF));
    pc::dos::PokeFarWord(0, static_cast<uint16_t>(4 * n + 2), static_cast<uint16_t>(v >> 16));
    asm volatile("sti");
}

uint8_t VideoMode()
{
    return pc::dos::PeekFar(pc::dos::kBiosData, 0x49);
}

void ReadDac(uint8_t* values)
{
    pc::dos::OutByte(0x3C7, 0);
    for (uint16_t i = 0; i < kDacBytes; ++i) {
        values[i] = pc::dos::InByte(0x3C9);
    }
}

// The display as it is now, when in the 320x200 mode.
void CapturePicture()
{
    if (captureSegment == 0 || VideoMode() != 0x13) {
        return;
    }
    pc::dos::MoveFar(pc::dos::FarAddress{0xA000, 0}, pc::dos::FarAddress{captureSegment, 0},
                     kPictureBytes / 4);
    ReadDac(capturedDac);
    captured = true;
}

// What the keyboard BIOS does on Ctrl-Break.
void CtrlBreak()
{
    CapturePicture();
    uint16_t head = pc::dos::PeekFarWord(pc::dos::kBiosData, 0x1A);
    pc::dos::PokeFarWord(pc::dos::kBiosData, 0x1C, head);
    StuffKey(0);
    asm volatile("int $0x1B" ::: "memory");
}

char* Append(char* out, const char* s)
{
    while (*s != 0) {
        *out++ = *s++;
    }
    return out;
}

char* AppendDecimal(char* out, uint16_t v)
{
    char digits[6];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v = static_cast<uint16_t>(v / 10);
    } while (v != 0);
    while (n > 0) {
        *out++ = digits[--n];
    }
    return out;
}

uint16_t CreateFile(const char* name)
{
    Regs r{};
    r.ax = 0x3C00;
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
    dosInt0x21(&r);
    if ((r.flags & pc::dos::kCarryFlag) != 0) {
        Fail("RUNWITH: cannot create a result file");
    }
    return r.ax;
}

void CloseFile(uint16_t handle)
{
    Regs r{};
    r.ax = 0x3E00;
    r.bx = handle;
    dosInt0x21(&r);
}

void WriteOrFail(uint16_t handle, const void* bytes, uint16_t count)
{
    if (!pc::dos::WriteHandle(handle, bytes, count)) {
        Fail("RUNWITH: cannot write a result file");
    }
}

// Takes every free paragraph but `keepKb` KB; the blocks stay taken until
// the driver ends.
void KeepMemory(uint16_t keepKb)
{
    Regs r{};
    r.ax = 0x4800;
    r.bx = 0xFFFF;
    dosInt0x21(&r);
    uint16_t largest = r.bx;
    uint16_t keep = static_cast<uint16_t>(keepKb * 64);
    if (largest <= keep) {
        return;
    }
    r = Regs{};
    r.ax = 0x4800;
    r.bx = static_cast<uint16_t>(largest - keep);
    dosInt0x21(&r);
    if ((r.flags & pc::dos::kCarryFlag) != 0) {
        Fail("RUNWITH: cannot take the memory");
    }
}

struct ExecBlock {
    uint16_t environment;
    uint16_t tailOffset, tailSegment;
    uint16_t fcb1Offset, fcb1Segment;
    uint16_t fcb2Offset, fcb2Segment;
};

ExecBlock execBlock;
uint8_t emptyFcb[16];

uint16_t NearSegment()
{
    uint16_t cs;
    asm("movw %%cs, %0" : "=r"(cs));
    return cs;
}

} // namespace

extern "C" void driverTick()
{
    if (!running) {
        return;
    }
    ticks = static_cast<uint16_t>(ticks + 1);
    for (int i = 0; i < timedCount; ++i) {
        if (timed[i].tick == ticks) {
            if (timed[i].isBreak) {
                CtrlBreak();
            } else {
                StuffKey(timed[i].word);
            }
        }
    }
}

int main()
{
    // The command tail from the PSP: a length byte at 80h, then the text.
    uint16_t psp = pc::dos::dosProgramPrefix;
    uint8_t length = pc::dos::PeekFar(psp, 0x80);
    for (uint8_t i = 0; i < length && i < 127; ++i) {
        commandTail[i] = static_cast<char>(pc::dos::PeekFar(psp, static_cast<uint16_t>(0x81 + i)));
    }
    const char* p = commandTail;
    uint16_t keepKb = 0;
    bool keep = false;
    bool hideMouse = false;
    uint32_t mouseStandIn = 0;
    for (;;) {
        while (*p == ' ') {
            ++p;
        }
        if (*p != '/') {
            break;
        }
        char o = *++p;
        if (o == 'K' || o == 'k') {
            ++p;
            uint16_t word;
            if (!ParseHex(p, word)) {
                Fail("RUNWITH: K needs a hex key word");
            }
            StuffKey(word);
        } else if (o == 'T' || o == 't' || o == 'B' || o == 'b') {
            ++p;
            TimedKey k{};
            if (!ParseDecimal(p, k.tick) || timedCount == kMaxTimed) {
                Fail("RUNWITH: T and B need a tick count");
            }
            k.isBreak = o == 'B' || o == 'b';
            if (!k.isBreak && (*p++ != ',' || !ParseHex(p, k.word))) {
                Fail("RUNWITH: T needs a tick count, a comma and a hex key word");
            }
            timed[timedCount++] = k;
        } else if (o == 'S' || o == 's') {
            ++p;
            pc::dos::SetMode(3);
        } else if (o == 'V' || o == 'v') {
            ++p;
            uint16_t mode;
            if (!ParseHex(p, mode)) {
                Fail("RUNWITH: V needs a hex video mode");
            }
            pc::dos::SetMode(static_cast<uint8_t>(mode));
        } else if (o == 'Z' || o == 'z' || o == 'I' || o == 'i') {
            hideMouse = true;
            mouseStandIn = o == 'Z' || o == 'z'
                               ? 0
                               : (uint32_t{NearSegment()} << 16) |
                                     static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&driverIret));
            ++p;
        } else if (o == 'A' || o == 'a') {
            ++p;
            uint16_t attribute;
            if (!ParseHex(p, attribute)) {
                Fail("RUNWITH: A needs a hex attribute");
            }
            uint16_t cursor = pc::dos::PeekFarWord(pc::dos::kBiosData, 0x50);
            uint16_t cell = static_cast<uint16_t>(2 * (80 * (cursor >> 8) + (cursor & 0xFF)) + 1);
            pc::dos::PokeFar(0xB800, cell, static_cast<uint8_t>(attribute));
        } else if (o == 'M' || o == 'm') {
            ++p;
            if (!ParseDecimal(p, keepKb)) {
                Fail("RUNWITH: M needs a size in KB");
            }
            keep = true;
        } else {
            Fail("RUNWITH: options are /K, /T, /B, /M, /A, /S, /V, /Z and /I");
        }
    }
    if (*p == 0) {
        pc::dos::Exit(0); // keys stuffed, nothing to run
    }
    int n = 0;
    while (*p != 0 && *p != ' ' && n < 79) {
        program[n++] = *p++;
    }
    program[n] = 0;
    int t = 0;
    while (*p != 0 && t < 126) {
        programTail[1 + t++] = *p++;
    }
    programTail[0] = static_cast<char>(t);
    programTail[1 + t] = '\r';

    for (int i = 0; i < timedCount; ++i) {
        if (timed[i].isBreak && captureSegment == 0) {
            Regs m{};
            m.ax = 0x4800;
            m.bx = kPictureBytes / 16;
            dosInt0x21(&m);
            if ((m.flags & pc::dos::kCarryFlag) != 0) {
                Fail("RUNWITH: no memory for the picture at the break");
            }
            captureSegment = m.ax;
        }
    }
    if (keep) {
        KeepMemory(keepKb);
    }
    uint32_t mouseVector = GetVector(kMouseVector);
    if (hideMouse) {
        SetVector(kMouseVector, mouseStandIn);
    }
    uint32_t break1B = GetVector(0x1B);
    uint32_t break23 = GetVector(0x23);

    driverPreviousTimer = GetVector(0x1C);
    SetVector(0x1C, (uint32_t{NearSegment()} << 16) |
                        static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&driverTimerHandler)));
    running = true;

    uint16_t near = NearSegment();
    execBlock = ExecBlock{0,
                          static_cast<uint16_t>(reinterpret_cast<uintptr_t>(programTail)), near,
                          static_cast<uint16_t>(reinterpret_cast<uintptr_t>(emptyFcb)), near,
                          static_cast<uint16_t>(reinterpret_cast<uintptr_t>(emptyFcb)), near};
    Regs r{};
    r.ax = 0x4B00;
    r.dx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(program));
    r.bx = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&execBlock));
    r.es = near;
    dosInt0x21(&r);
    running = false;
    SetVector(0x1C, driverPreviousTimer);
    SetVector(kMouseVector, mouseVector);
    if ((r.flags & pc::dos::kCarryFlag) != 0) {
        Fail("RUNWITH: the program did not start");
    }

    r = Regs{};
    r.ax = 0x4D00;
    dosInt0x21(&r);
    uint8_t code = static_cast<uint8_t>(r.ax & 0xFF);
    uint8_t type = static_cast<uint8_t>(r.ax >> 8);
    bool same = GetVector(0x1B) == break1B && GetVector(0x23) == break23;

    char line[64];
    char* e = Append(line, "exit ");
    e = AppendDecimal(e, code);
    e = Append(e, " type ");
    e = AppendDecimal(e, type);
    e = Append(e, same ? " vectors same mode " : " vectors changed mode ");
    e = AppendDecimal(e, pc::dos::PeekFar(pc::dos::kBiosData, 0x49));
    e = Append(e, "\r\n");
    uint16_t h = CreateFile("RESULT.TXT");
    WriteOrFail(h, line, static_cast<uint16_t>(e - line));
    CloseFile(h);

    // The text screen, 160 bytes at a time through the near segment.
    h = CreateFile("SCREEN.BIN");
    uint8_t row[160];
    for (uint16_t offset = 0; offset < 4000; offset = static_cast<uint16_t>(offset + 160)) {
        for (uint16_t i = 0; i < 160; ++i) {
            row[i] = pc::dos::PeekFar(0xB800, static_cast<uint16_t>(offset + i));
        }
        WriteOrFail(h, row, 160);
    }
    uint16_t cursor = pc::dos::PeekFarWord(pc::dos::kBiosData, 0x50);
    WriteOrFail(h, &cursor, 2);
    CloseFile(h);

    if (VideoMode() == 0x13 || captured) {
        uint16_t from = 0xA000;
        if (VideoMode() == 0x13) {
            ReadDac(capturedDac);
        } else {
            from = captureSegment;
        }
        h = CreateFile("PICTURE.BIN");
        for (uint16_t offset = 0; offset < kPictureBytes; offset = static_cast<uint16_t>(offset + 160)) {
            for (uint16_t i = 0; i < 160; ++i) {
                row[i] = pc::dos::PeekFar(from, static_cast<uint16_t>(offset + i));
            }
            WriteOrFail(h, row, 160);
        }
        WriteOrFail(h, capturedDac, kDacBytes);
        CloseFile(h);
    }
    pc::dos::Exit(code);
}

void pc::dos::BeforeExit(uint8_t /*code*/) {}
