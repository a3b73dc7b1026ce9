// Shared by the fuzz harnesses: the headless program run in this process
// as brodenhaim runs it, with its standard streams caught.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/command_line/options.h"

struct HeadlessRun {
    int exitCode = -1;
    std::string out; // what it wrote on standard output
    std::string err; // and on standard error
};

// Runs the headless program with `options` (Open, Boot, the game, its end)
// and `input` as standard input. Ends as the process would have ended.
HeadlessRun RunHeadless(const Options& options, const std::string& input);

// A folder of this process's own for files a harness writes.
const std::string& ScratchDir();

// Lines of a text, without their '\n' (a last line without one counts).
std::vector<std::string> Lines(const std::string& text);

// Stops the fuzzer with a message: a broken promise of the program.
[[noreturn]] void Fail(const std::string& what, const std::string& detail);
