// The DOS platform layer's own services, below pc.h: software interrupts,
// ports, the BIOS data area, DOS files and the end of the program. The
// release program and the test program share them; the test program
// replaces only the input and the clock (replay.cpp).
#pragma once

#include <cstdint>

#include "platform/dos/far.h"

namespace pc::dos {

struct Regs {
    uint16_t ax, bx, cx, dx, si, di, bp, es, flags;
};

constexpr uint16_t kCarryFlag = 0x0001;
constexpr uint16_t kZeroFlag = 0x0040;

extern "C" {
void dosInt0x10(Regs* r); // video BIOS
void dosInt0x16(Regs* r); // keyboard BIOS
void dosInt0x21(Regs* r); // DOS
void dosInt0x33(Regs* r); // mouse driver
void dosBreakHandler();
extern volatile uint8_t dosBreakRequested;
extern uint16_t dosProgramPrefix; // segment of the PSP, from the start-up
}

inline void OutByte(uint16_t port, uint8_t value)
{
    asm volatile("outb %b0, %w1" : : "a"(value), "Nd"(port));
}

inline uint8_t InByte(uint16_t port)
{
    uint8_t v;
    asm volatile("inb %w1, %b0" : "=a"(v) : "Nd"(port));
    return v;
}

// The PIT: its control port and channel 0, the BIOS's tick.
constexpr uint16_t kTimerControlPort = 0x43;
constexpr uint16_t kTimerCounterPort = 0x40;
constexpr uint16_t kInterruptControllerPort = 0x20; // the first PIC's command port

// The BIOS data area (segment 40h): the timer tick count, the video mode
// and the text cursor.
constexpr uint16_t kBiosData = 0x40;
inline uint16_t BiosTick()
{
    return PeekFarWord(kBiosData, 0x6C);
}

// Writes `count` bytes of the near segment to a DOS file handle; false
// when DOS wrote fewer.
bool WriteHandle(uint16_t handle, const void* bytes, uint16_t count);

// What the program does last, before Exit restores the vectors (the test
// program closes its log).
void BeforeExit(uint8_t code);

// Restores the interrupt vectors and ends the program with `code`.
[[noreturn]] void Exit(uint8_t code);

// Ends the program with 255 if Ctrl-Break has been pressed.
void CheckBreak();

// Waits `ms` milliseconds, measured on the PIT as it waits.
void Spin(uint16_t ms);

// The time on the PIT, 1193182 counts a second: the BIOS tick count in the
// top half, channel 0's count within the tick in the bottom half.
uint32_t TimerCount();

// The video mode switch that the test program also uses for its own ends.
// Once another mode than text mode 3 has been set, every end of the program
// sets mode 3 again.
void SetMode(uint8_t mode);

// What the program does right after the game has switched the video mode
// (the release program gives the mouse driver its range); nothing unless
// the program defines its own.
void AfterVideoMode(uint8_t mode);

// True when the video BIOS reports a VGA as the active display.
bool HasVga();

// Writes `message` and a line break on standard output and ends the
// program with `code`: for what the program cannot run without.
[[noreturn]] void Refuse(const char* message, uint8_t code);

// The first and last things the platform does; the input layer (release or
// replay) adds its own around them.
void StartPlatform();

} // namespace pc::dos
