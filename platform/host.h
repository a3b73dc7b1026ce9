// What the model PC asks of the host that runs it. A host (window, headless,
// browser, a test) owns real time and real input; the model calls these when
// the program waits or when something the host may want to show happens.
#pragma once

#include <cstdint>

namespace pc {

class Host {
public:
    virtual ~Host() = default;

    // The model's clock, in nanoseconds since the machine started.
    virtual int64_t Now() = 0;

    // The program waits until `deadline` on the model's clock (a retrace, a
    // pause). The host sleeps (or simply moves its virtual clock) and may
    // deliver input meanwhile. After it returns, Now() >= deadline.
    virtual void WaitUntil(int64_t deadline) = 0;

    // The program waits for a key and none is waiting. The host delivers
    // input (or waits for some) and returns; the model asks again while the
    // keyboard buffer stays empty. A host that can never deliver a key ends
    // the program (pc::Terminate).
    virtual void AwaitInput() = 0;

    // A new picture is on the display: a copy into display memory.
    virtual void Presented() {}

    // The frame loop began or ended a pass; frames are numbered from 1.
    virtual void FrameStarted(uint32_t /*frame*/) {}
    virtual void FrameEnded(uint32_t /*frame*/) {}

    // The program is about to end with `exitCode`: last chance to write
    // results. Called once.
    virtual void ProgramEnding(int /*exitCode*/) {}

    // The time of day the program reads for its random seed.
    virtual uint32_t TimeOfDay() = 0;
};

} // namespace pc
