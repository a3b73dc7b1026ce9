// The input of a replay as the test program delivers it: the keyboard
// buffer, the pointer and the buttons of the model PC, fed by the replay's
// lines on the model PC's schedule (platform/input_rules.h), so that a run
// reads what the other hosts' runs read. Freestanding; the host's tests
// build it too.
#pragma once

#include <stdint.h>

#include "hosts/dos/replay_format.h"
#include "platform/input_rules.h"

namespace replay {

// `Source` reads the replay's lines in order: Line ReadLine() gives the
// next one (it is asked for each line once, and only for as many as the
// header counts).
template <class Source>
class ReplayInput {
public:
    // The replay's lines come from `source`; the key lines and strokes
    // are those its header counts. (No constructor: the test program's
    // globals are set up without one.)
    void Begin(Source* source, uint32_t lineCount, KeyLine* keyLines, uint16_t keyLineCount, const KeyStroke* strokes)
    {
        source_ = source;
        lineCount_ = lineCount;
        keyLines_ = keyLines;
        keyLineCount_ = keyLineCount;
        strokes_ = strokes;
    }

    pc::input::KeyBuffer keys;
    pc::input::KeyPolling polling;
    uint16_t pointerX = 0;
    uint16_t pointerY = 0;
    uint16_t buttons = 0;

    void SetPointer(int32_t x, int32_t y)
    {
        pointerX = pc::input::ClampPointer(x, pc::input::kPointerMaxX);
        pointerY = pc::input::ClampPointer(y, pc::input::kPointerMaxY);
    }

    // Frame `frame` starts: its lines take effect.
    void FrameStarted(uint32_t frame) { schedule_.FrameStarted(*this, frame); }
    // The program waits for a key and none waits: false when the replay has
    // none left.
    bool KeyWanted() { return schedule_.KeyWanted(*this); }

    // --- the lines, as the schedule takes them
    bool Peek(uint32_t& frame)
    {
        if (next_ >= lineCount_) {
            return false;
        }
        if (!haveLine_) {
            line_ = source_->ReadLine();
            haveLine_ = true;
        }
        frame = line_.frame;
        return true;
    }
    void Take()
    {
        Apply(line_);
        haveLine_ = false;
        ++next_;
    }
    bool TypeNextKeyLine()
    {
        for (uint16_t i = 0; i < keyLineCount_; ++i) {
            KeyLine& line = keyLines_[i];
            if (line.lineIndex >= next_ && line.typed == 0) {
                line.typed = 1;
                Type(line);
                return true;
            }
        }
        return false;
    }
    bool KeysWaiting() const { return keys.count != 0; }

private:
    void Type(const KeyLine& line)
    {
        for (uint16_t i = 0; i < line.count; ++i) {
            const KeyStroke& k = strokes_[line.firstStroke + i];
            if (k.extended != 0) {
                keys.TypeExtended(k.code);
            } else {
                keys.Type(k.code);
            }
        }
    }
    void Apply(const Line& line)
    {
        switch (line.kind) {
        case kMouse:
            SetPointer(line.x, line.hasY != 0 ? line.y : pointerY);
            break;
        case kButtons:
            buttons = line.value;
            break;
        case kKeys:
            if (keyLines_[line.value].typed == 0) {
                Type(keyLines_[line.value]);
            }
            break;
        }
    }

    Source* source_ = nullptr;
    uint32_t lineCount_ = 0;
    KeyLine* keyLines_ = nullptr;
    uint16_t keyLineCount_ = 0;
    const KeyStroke* strokes_ = nullptr;
    uint32_t next_ = 0; // the first line not yet taken
    Line line_{};
    bool haveLine_ = false;
    pc::input::ScriptSchedule<ReplayInput> schedule_;
};

} // namespace replay
