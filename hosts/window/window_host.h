// The window host: the model PC in a desktop window (SDL2), in real time.
#pragma once

#include "hosts/common/command_line/options.h"

// Runs the whole program in a window. It ends the process, through
// pc::Terminate once the game has run, or with the exit code of a refused
// start.
[[noreturn]] void RunInWindow(const Options& options);
