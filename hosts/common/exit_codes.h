// The exit codes of the brodenhaim executable besides the game's own (0
// after the credits, 203 when memory is short, 255 after Ctrl-Break).
#pragma once

// A bad command line, or input that cannot be used (a script, a control
// session without standard input and output).
constexpr int kExitBadInput = 2;

// An output could not be written (a state, text or picture file, standard
// output): the run stops at the first one.
constexpr int kExitOutputFailed = 3;

// The program itself failed (out of memory, an unexpected error).
constexpr int kExitInternalError = 4;
