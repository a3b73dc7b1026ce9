// Command lines from the fuzzer (arguments separated by NUL bytes): the
// parser takes them or gives one line that says why, and never throws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "hosts/common/command_line/options.h"

// Turns the bytes into an argument list, parses it once, and holds the result to the parser's
// rules. A refusal ends the run after its message is checked, so the later rules judge only
// accepted options.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096) {
        return -1;
    }
    std::vector<std::string> args;
    std::string arg;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(arg);
            arg.clear();
        } else {
            arg.push_back(static_cast<char>(data[i]));
        }
    }
    // The piece after the last NUL counts even when empty: 'a' followed by NUL gives "a" and "",
    // while no bytes give no arguments.
    if (size > 0) {
        args.push_back(arg);
    }
    Options options;
    std::string error;
    if (!ParseOptions(args, options, error)) {
        if (error.empty() || error.find('\n') != std::string::npos) {
            Fail("an option error that is not one line", error);
        }
        return 0;
    }
    if (!options.headless && (options.control || !options.stateFile.empty() || !options.framesDir.empty() ||
                              !options.textFile.empty() || options.maxFrames)) {
        Fail("a headless option taken for the window", "");
    }
    // Negating the range also catches a NaN, which fails both comparisons; 1000 itself is allowed.
    if (!(options.sensitivity > 0 && options.sensitivity <= 1000) || options.scale < 0 || options.scale > 64) {
        Fail("a window value out of its range taken", std::to_string(options.sensitivity));
    }
    if ((!options.record.empty() || options.control) && !options.script.empty()) {
        Fail("a script taken with --record or --control", options.script);
    }
    return 0;
}
