/*
 * Gathers pointer, button and key input as it arrives and hands it to the machine in one step per
 * Deliver call. What is recorded is the machine's state after the input was applied, so the old
 * values are taken first and compared afterwards.
 */
#include "hosts/window/input_feed.h"

#include <algorithm>
#include <cmath>

#include "hosts/common/session/recorder.h"

namespace {

// Motion held far beyond the screen ends at its edge all the same; holding
// it within this bound keeps the whole pixels taken from it within an int.
constexpr double kFarMotion = 1 << 20;

double AddMotion(double held, double delta)
{
    // A NaN would pass through clamp and stay in the sum for good, and turning it into an int is
    // undefined.
    if (std::isnan(delta)) {
        return held;
    }
    return std::clamp(held + delta, -kFarMotion, kFarMotion);
}

} // namespace

void InputFeed::MoveBy(double dx, double dy)
{
    moveX_ = AddMotion(moveX_, dx);
    moveY_ = AddMotion(moveY_, dy);
}

void InputFeed::PointAt(GamePoint point)
{
    pointAt_ = point;
    // Motion from before the jump is dropped; motion that comes after it is added on top by
    // Deliver.
    moveX_ = 0;
    moveY_ = 0;
}

void InputFeed::SetButton(uint16_t bit, bool down)
{
    if (down) {
        buttons_ |= bit;
        // Remembered apart from buttons_, so that a click pressed and released between two
        // deliveries still reaches the machine for one of them.
        pressed_ |= bit;
    } else {
        buttons_ &= static_cast<uint16_t>(~bit);
    }
}

void InputFeed::ReleaseButtons()
{
    buttons_ = 0;
    pressed_ = 0;
}

void InputFeed::Type(KeyStroke key)
{
    keys_.push_back(key);
}

void InputFeed::Deliver(uint32_t frame, pc::Machine& m)
{
    const uint16_t oldX = m.mouseX;
    const uint16_t oldButtons = m.mouseButtons;
    if (pointAt_) {
        m.SetPointer(pointAt_->x, pointAt_->y);
        // Used once: applied again next time, it would undo the motion since.
        pointAt_.reset();
    }
    // Whole pixels now, the fractions stay for later.
    const int dx = static_cast<int>(moveX_);
    const int dy = static_cast<int>(moveY_);
    if (dx != 0 || dy != 0) {
        m.MovePointer(dx, dy);
        moveX_ -= dx;
        moveY_ -= dy;
    }
    m.SetButtons(static_cast<uint16_t>(buttons_ | pressed_));
    pressed_ = 0;
    if (!keys_.empty()) {
        InputCommand typing;
        typing.kind = InputCommand::Kind::Keys;
        typing.keys = keys_;
        ApplyInputCommand(typing, m);
    }
    if (recorder_ != nullptr) {
        if (m.mouseX != oldX) {
            recorder_->Mouse(frame, m.mouseX);
        }
        if (m.mouseButtons != oldButtons) {
            recorder_->Buttons(frame, m.mouseButtons);
        }
        recorder_->Keys(frame, keys_);
    }
    // Cleared only here, because the recorder needs the same keys the machine was given.
    keys_.clear();
}

void InputFeed::DeliverForKeyWait(uint32_t framesRun, pc::Machine& m)
{
    // Input during a wait is counted to the frame after those already run, or to 0 when none has:
    // 5 frames run gives 6.
    Deliver(framesRun == 0 ? 0 : framesRun + 1, m);
}
