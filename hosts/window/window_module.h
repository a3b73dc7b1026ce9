// Starting the window host. The window host and SDL live in a module of
// their own, libbrodenhaim-window.so, which the program loads only when a
// window is wanted: a headless run loads no SDL at all. The module uses the
// program's own game, model PC and host pieces (the program exports them),
// so there is one machine whichever host runs it.
#pragma once

#include "hosts/common/command_line/options.h"

// The file name of the module, looked for beside the program and then in
// the module folder of an installed game (data/install.cmake).
constexpr const char* kWindowModuleName = "libbrodenhaim-window.so";

// The name of the module's entry point: extern "C", taking the parsed
// options, never returning (the program ends through pc::Terminate).
constexpr const char* kWindowModuleEntry = "brodenhaim_window_main";
extern "C" {
using WindowModuleEntry = void (*)(const Options* options);
}

// Loads the module and runs the whole program in a window. When the module
// cannot be loaded: a one-line message and exit code 2.
[[noreturn]] void RunWindowModule(const Options& options);
