// The exit codes of the brodenhaim executable besides the program's own,
// which platform/pc.h names: pc::kExitNormal (0, after the credits),
// pc::kExitOutOfMemory (203, the heap is short) and pc::kExitBreak (255,
// Ctrl-Break, or a run that a host cuts short).
#pragma once

#include "platform/pc.h"

// A bad command line, or input that cannot be used (a script, a control
// session without standard input and output).
constexpr int kExitBadInput = 2;

// An output could not be written (a state, text or picture file, standard
// output): the run stops at the first one.
constexpr int kExitOutputFailed = 3;

// The program itself failed (out of memory, an unexpected error).
constexpr int kExitInternalError = 4;

// The board (--submit, --daily) could not be reached or refused the game.
constexpr int kExitBoardFailed = 5;
