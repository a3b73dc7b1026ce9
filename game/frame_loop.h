// The frame loop and the drink pictures that run inside a frame after a catch.
#pragma once

void RunFrameLoop();
void DrinkSequence();
