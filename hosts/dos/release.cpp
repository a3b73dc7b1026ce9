// The release program's input and clock: the keyboard through the BIOS, the
// mouse driver, the retrace bit of port 3DAh, the BIOS character shapes,
// pauses measured on the PIT and the DOS time of day. Its main() checks for
// a VGA and a mouse driver (the start-up has checked for a 386), runs the
// game once and ends with 0.
#include "game/main_sequence.h"
#include "platform/dos/dos.h"
#include "platform/dos/exit_codes.h"
#include "platform/pc.h"

namespace {

using namespace pc::dos;

// A key without a character code is read as 0 and then this scan code.
uint8_t pendingScanCode = 0;
bool scanCodePending = false;

// Where the game last put the pointer, put back after a mode switch (a
// driver may move it when the mode changes).
uint16_t placedX = 0;
uint16_t placedY = 0;

constexpr uint8_t kMouseVector = 0x33;

// The driver's horizontal range in the 320x200 mode: two units a screen
// pixel (see AfterVideoMode).
constexpr uint16_t kDriverRight = 639;
constexpr uint16_t kDriverUnitsPerPixel = 2;

// Function 0, the driver's reset, is also the check that there is one: an
// empty INT 33h vector means no driver (calling it would jump into the
// vector table), and a driver answers the reset with AX = FFFFh (a vector
// at a bare IRET leaves AX 0). The reset also tells a mouse driver that
// would only take the mouse on request (as an emulator's does) that a
// program wants it.
bool ResetMouse()
{
    if (PeekFarWord(0, 4 * kMouseVector) == 0 && PeekFarWord(0, 4 * kMouseVector + 2) == 0) {
        return false;
    }
    Regs r{};
    r.ax = 0;
    dosInt0x33(&r);
    return r.ax == 0xFFFF;
}

} // namespace

// In the 320x200 mode a mouse driver keeps the x of a 640-wide screen (most
// report only even values there, as DOSBox's does); the game wants screen
// pixels. So right after the switch to that mode the range is set to
// 0..639 with function 7 (whatever the driver's own choice, and a mode
// switch gives the driver its default again), and the x is halved as it is
// read and doubled as it is set: the game reads every pixel 0..319, and the
// whole of the mouse's travel covers the screen, as the driver means it.
// Setting the range to 0..319 instead would leave even values only (160
// places) and twice the speed. The pointer goes back where the game put
// it, which a driver may have moved at the switch.
void pc::dos::AfterVideoMode(uint8_t mode)
{
    if (mode != kGraphicsMode) {
        return;
    }
    Regs r{};
    r.ax = 7;
    r.cx = 0;
    r.dx = kDriverRight;
    dosInt0x33(&r);
    MouseSetPosition(placedX, placedY);
}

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
    return MouseReading{r.bx, static_cast<uint16_t>(r.cx / kDriverUnitsPerPixel), r.dx};
}

void MouseSetPosition(uint16_t x, uint16_t y)
{
    placedX = x;
    placedY = y;
    Regs r{};
    r.ax = 4;
    r.cx = static_cast<uint16_t>(x * kDriverUnitsPerPixel);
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
    Spin(ms);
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
    using namespace pc::dos;
    StartPlatform();
    if (!HasVga()) {
        Refuse("This game needs a VGA adapter.", DOS_EXIT_NO_VGA);
    }
    if (!ResetMouse()) {
        Refuse("This game needs a mouse driver: load it (MOUSE.COM or the like) and start BRODEN again.",
               DOS_EXIT_NO_MOUSE);
    }
    GameMain();
    Exit(pc::kExitNormal);
}
