// The release program's input and clock: the keyboard through the BIOS, the
// mouse driver, the retrace bit of port 3DAh, the BIOS character shapes,
// pauses by the calibrated loop and the DOS time of day. Its main() runs the
// game once and ends with 0.
#include "game/main_sequence.h"
#include "platform/dos/dos.h"
#include "platform/pc.h"

namespace {

// A key without a character code is read as 0 and then this scan code.
uint8_t pendingScanCode = 0;
bool scanCodePending = false;

} // namespace

namespace pc {

using namespace dos;

uint8_t InPort(uint16_t port)
{
    return InByte(port);
}

FarBytes GetRomFontShapes()
{
    // ES:BP comes back in ES and BP of the record.
    Regs r{};
    r.ax = 0x1130;
    r.bx = 0x0300;
    dosInt0x10(&r);
    return FarBytes{FarBytesAt((uint32_t{r.es} << 4) + r.bp)};
}

MouseReading MouseGetState()
{
    Regs r{};
    r.ax = 3;
    dosInt0x33(&r);
    return MouseReading{r.bx, r.cx, r.dx};
}

void MouseSetPosition(uint16_t x, uint16_t y)
{
    Regs r{};
    r.ax = 4;
    r.cx = x;
    r.dx = y;
    dosInt0x33(&r);
}

bool KeyWaiting()
{
    if (scanCodePending) {
        return true;
    }
    Regs r{};
    r.ax = 0x0100;
    dosInt0x16(&r);
    return (r.flags & kZeroFlag) == 0;
}

uint8_t GetKeyChar()
{
    CheckBreak();
    if (scanCodePending) {
        scanCodePending = false;
        return pendingScanCode;
    }
    Regs r{};
    r.ax = 0x0000;
    dosInt0x16(&r);
    CheckBreak(); // Ctrl-Break leaves a word 0 in the buffer: it ends here
    uint8_t ch = static_cast<uint8_t>(r.ax & 0xFF);
    if (ch == 0) {
        pendingScanCode = static_cast<uint8_t>(r.ax >> 8);
        scanCodePending = true;
    }
    return ch;
}

void PauseMs(uint16_t ms)
{
    if (ms != 0) {
        Spin(ms);
    }
}

uint32_t GetTimeOfDay()
{
    Regs r{};
    r.ax = 0x2C00;
    dosInt0x21(&r);
    return (uint32_t{r.cx} << 16) | r.dx;
}

void MarkFrameStart() {}
void MarkFrameEnd() {}

} // namespace pc

void pc::dos::BeforeExit(uint8_t /*code*/) {}

int main()
{
    pc::dos::StartPlatform();
    GameMain();
    pc::dos::Exit(0);
}
