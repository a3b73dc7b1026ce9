// What the player does with the mouse and keyboard, held until the game's
// next defined moment to read it: the start of a frame, or a wait for a key.
// Handing input over only then keeps a run repeatable: a demo recorded here
// gives the same game when played back by any host.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "hosts/common/input/script.h"
#include "hosts/window/layout.h"
#include "platform/machine.h"

class Recorder;

class InputFeed {
public:
    // `recorder` (may be null) receives a line for each change the game sees.
    explicit InputFeed(Recorder* recorder = nullptr) : recorder_(recorder) {}

    // --- the player's hand, at any time
    // Relative motion in game pixels; fractions add up over calls.
    void MoveBy(double dx, double dy);
    // The pointer placed on a game pixel (values outside are clamped later).
    void PointAt(GamePoint point);
    // A button (bit 0 left, 1 right, 2 middle) goes down or up. A press
    // shorter than a frame still reaches the game for one read.
    void SetButton(uint16_t bit, bool down);
    void ReleaseButtons();
    void Type(KeyStroke key);
    bool KeysPending() const { return !keys_.empty(); }

    // --- the moments at which the machine gets it: everything held so far
    // is applied, and each change is recorded under `frame`.
    void Deliver(uint32_t frame, pc::Machine& machine);
    // The program waits for a key after `framesRun` frames: at the title (0
    // frames) the input goes under frame 0; at the game-over message under
    // the frame after the last, which never starts, so that a replay types
    // those keys only when a key is awaited.
    void DeliverForKeyWait(uint32_t framesRun, pc::Machine& machine);

private:
    Recorder* recorder_;
    double moveX_ = 0;
    double moveY_ = 0;
    std::optional<GamePoint> pointAt_;
    uint16_t buttons_ = 0;
    uint16_t pressed_ = 0; // went down since the last delivery
    std::vector<KeyStroke> keys_;
};
