// The model PC's input rules, the same for every host and for the DOS test
// program: the BIOS keyboard buffer, the mouse driver's screen bounds, the
// rule by which a program is seen to wait for a key, and when the lines of
// a script take effect. Freestanding: no heap, no library.
#pragma once

#include <stdint.h>

#include "platform/pc.h"

namespace pc::input {

// The BIOS keyboard buffer: character codes in the order typed. A key that
// does not fit is lost, an extended key (0, then its scan code) whole.
struct KeyBuffer {
    static constexpr uint16_t kSize = 64;

    uint8_t codes[kSize] = {};
    uint16_t head = 0;
    uint16_t count = 0;

    void Type(uint8_t code)
    {
        if (count == kSize) {
            return;
        }
        codes[(head + count) % kSize] = code;
        ++count;
    }
    void TypeExtended(uint8_t scanCode)
    {
        if (count + 2 > kSize) {
            return;
        }
        Type(0);
        Type(scanCode);
    }
    uint8_t Take()
    {
        const uint8_t code = codes[head];
        head = static_cast<uint16_t>((head + 1) % kSize);
        --count;
        return code;
    }
};

// The mouse driver holds the pointer on the screen.
constexpr uint16_t kPointerMaxX = kScreenWidth - 1;
constexpr uint16_t kPointerMaxY = kScreenHeight - 1;
constexpr uint16_t ClampPointer(int32_t value, uint16_t max)
{
    return static_cast<uint16_t>(value < 0 ? 0 : (value > max ? max : value));
}

// A program that asks whether a key waits, finds none, and asks again with
// no other service called in between is waiting for a key: the host may
// deliver input then.
class KeyPolling {
public:
    // Any other service breaks the run of asks.
    void OtherCall() { lastAskFoundNone_ = false; }
    // An ask that found the buffer empty: true when it is the second in a
    // row, so input is due before the answer.
    bool EmptyAsk()
    {
        const bool waiting = lastAskFoundNone_;
        lastAskFoundNone_ = true;
        return waiting;
    }

private:
    bool lastAskFoundNone_ = false;
};

// When the lines of a script take effect: each when its frame starts; when
// the program waits for a key, the lines of frame 0 first (the title's
// key), then the next key line ahead of its frame. `Lines` is the script:
//   bool Peek(uint32_t& frame)   the frame of the next line not yet taken;
//                                false after the last
//   void Take()                  applies that line (its keys only if not
//                                typed ahead) and moves past it
//   bool TypeNextKeyLine()       types the first key line not yet taken or
//                                typed; false when there is none
//   bool KeysWaiting()           a key is in the buffer
template <class Lines>
class ScriptSchedule {
public:
    void FrameStarted(Lines& lines, uint32_t frame)
    {
        frameZeroApplied_ = true;
        ApplyUpTo(lines, frame);
    }

    // The program waits for a key and none waits: true when the script
    // gave one, false when it has none left.
    bool KeyWanted(Lines& lines)
    {
        if (!frameZeroApplied_) {
            frameZeroApplied_ = true;
            ApplyUpTo(lines, 0);
            if (lines.KeysWaiting()) {
                return true;
            }
        }
        return lines.TypeNextKeyLine();
    }

private:
    static void ApplyUpTo(Lines& lines, uint32_t frame)
    {
        uint32_t next = 0;
        while (lines.Peek(next) && next <= frame) {
            lines.Take();
        }
    }

    bool frameZeroApplied_ = false;
};

} // namespace pc::input
