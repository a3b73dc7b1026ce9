// The window host: the model PC in a desktop window (SDL2), in real time.
#pragma once

#include "hosts/common/command_line/options.h"

// Runs the whole program in a window; returns the exit code (never returns
// in practice: the program ends through pc::Terminate).
[[noreturn]] void RunInWindow(const Options& options);
