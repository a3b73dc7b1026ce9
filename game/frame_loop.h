// The frame loop and the drink pictures that run inside a frame after a catch.
#pragma once

void RunFrameLoop();

// True once a frame has ended play: Esc was the last key it read, or the
// game is over. The frame loop returns after such a frame.
bool FrameLoopEnds();

void DrinkSequence();
