/*
 * Turns the argument list into an Options in one pass from left to right. Numbers go through two
 * strict parsers that write their result only when the whole text is valid. Rules about which
 * options may appear together are checked after the pass, so the order on the command line does
 * not matter to them. The first problem ends the parse with a message, and the fields set before
 * it stay set. Element 0 is already read as an option, so the list must not hold the program's
 * name.
 */
#include "hosts/common/options.h"

#include <cerrno>
#include <cstdlib>

namespace {

// Takes plain decimal digits up to max. The digit check comes first because strtoull by itself
// would skip leading blanks and accept a sign, turning "-1" into a huge number. Twenty digits are
// enough for the largest 64-bit value, and a longer text is refused even if it is padded with
// zeros.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t& out)
{
    if (text.empty() || text.size() > 20) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    // strtoull leaves errno alone on success, so an old error would make a good number fail. A
    // 20-digit text past 64 bits, such as 99999999999999999999, sets it to ERANGE.
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || value > max) {
        return false;
    }
    out = value;
    return true;
}

// Accepts a number above 0 and up to 1000 in the forms strtod reads, so "1e2" gives 100.
bool ParsePositiveReal(const std::string& text, double& out)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(text.c_str(), &end);
    // The end pointer must reach the end of the text, which refuses "1.5x". The test is written
    // !(value > 0.0) so that a NaN fails too, and infinity fails the upper limit.
    if (errno != 0 || end != text.c_str() + text.size() || !(value > 0.0) || value > 1000.0) {
        return false;
    }
    out = value;
    return true;
}

} // namespace

// The ranges and defaults in this text are typed by hand, so a change to a limit in ParseOptions
// or to a default in Options has to be made here as well.
std::string UsageText()
{
    return "usage: brodenhaim [options]\n"
           "Plays in a window unless --headless is given.\n"
           "\n"
           "  --help               this text\n"
           "  --seed N             seed the random numbers with N (0..4294967295)\n"
           "  --memory BYTES       free memory for the program (default 600000)\n"
           "  --script FILE        play the input of a script file (in a window: a demo\n"
           "                       to watch; Esc ends it)\n"
           "\n"
           "window:\n"
           "  --scale N            window size as a multiple of 320x240\n"
           "  --fullscreen         start in fullscreen (Alt+Enter or F11 toggles)\n"
           "  --aspect off         square pixels instead of the 4:3 picture\n"
           "  --integer            keep the picture to whole multiples\n"
           "  --sensitivity F      scale the mouse motion by F\n"
           "  --no-capture         the pointer follows the desktop pointer\n"
           "  --record FILE        write what the game read as a script (a demo)\n"
           "  --frame-log FILE     per frame, the game state and when it was shown\n"
           "  keys: F11 or Alt+Enter fullscreen, F12 screenshot, Ctrl+C or Ctrl+Break\n"
           "  quit; a click takes the mouse back after the window lost it\n"
           "\n"
           "headless (--headless):\n"
           "  --control            drive the game with commands on standard input\n"
           "  --state FILE         the game state after every frame (JSON Lines)\n"
           "  --frames DIR         every picture shown, as PNG files\n"
           "  --text FILE          the text screen at exit\n"
           "  --max-frames N       end the run after N frames\n"
           "  --digests FILE       digests of the state, picture and DAC every 500 frames,\n"
           "                       at the last frame, and the exit code\n"
           "  --digest-every N     a digest every N frames instead of 500\n";
}

// Fields whose options are absent keep what the caller put there. A repeated option overwrites the
// earlier one, and --help does not stop the pass, so a bad option after it still fails.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error)
{
    // The name kept beside each flag is the last option that set it: "--control --text t" without
    // --headless complains about --text.
    bool headlessOnly = false;
    std::string headlessOption;
    bool windowOnly = false;
    std::string windowOption;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as the value, whatever it looks like, and moves i past it so
        // that the loop does not read it as an option. arg stays bound to the option's own
        // element, so later messages still name the option.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = "option " + arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        uint64_t n = 0;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--seed") {
            if (!value(v)) {
                return false;
            }
            if (!ParseUnsigned(v, 4294967295ull, n)) {
                error = "--seed: '" + v + "' is not a number from 0 to 4294967295";
                return false;
            }
            options.seed = static_cast<uint32_t>(n);
        } else if (arg == "--memory") {
            if (!value(v)) {
                return false;
            }
            if (!ParseUnsigned(v, 4294967295ull, n)) {
                error = "--memory: '" + v + "' is not a number of bytes";
                return false;
            }
            options.memory = static_cast<uint32_t>(n);
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--script") {
            if (!value(options.script)) {
                return false;
            }
        } else if (arg == "--control") {
            options.control = true;
            headlessOnly = true;
            headlessOption = arg;
        } else if (arg == "--state" || arg == "--frames" || arg == "--text" || arg == "--digests") {
            // The last branch catches whatever is left, which is --digests for the four names
            // admitted above. A name added to that condition needs its own branch here, or its
            // value lands in digestsFile.
            std::string& target = arg == "--state"    ? options.stateFile
                                  : arg == "--frames" ? options.framesDir
                                  : arg == "--text"   ? options.textFile
                                                      : options.digestsFile;
            if (!value(target)) {
                return false;
            }
            headlessOnly = true;
            headlessOption = arg;
        } else if (arg == "--max-frames") {
            if (!value(v)) {
                return false;
            }
            if (!ParseUnsigned(v, 4294967295ull, n)) {
                error = "--max-frames: '" + v + "' is not a frame count";
                return false;
            }
            options.maxFrames = static_cast<uint32_t>(n);
            headlessOnly = true;
            headlessOption = arg;
        } else if (arg == "--digest-every") {
            if (!value(v)) {
                return false;
            }
            // ParseUnsigned lets 0 through, so it is refused separately; --max-frames does accept
            // 0.
            if (!ParseUnsigned(v, 4294967295ull, n) || n == 0) {
                error = "--digest-every: '" + v + "' is not a frame count from 1";
                return false;
            }
            options.digestEvery = static_cast<uint32_t>(n);
            headlessOnly = true;
            headlessOption = arg;
        } else if (arg == "--scale") {
            if (!value(v)) {
                return false;
            }
            // In Options a scale of 0 means the largest that fits, so it is chosen by leaving the
            // option out, not by asking for 0.
            if (!ParseUnsigned(v, 64, n) || n == 0) {
                error = "--scale: '" + v + "' is not a whole number from 1 to 64";
                return false;
            }
            options.scale = static_cast<int>(n);
        } else if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--aspect") {
            if (!value(v)) {
                return false;
            }
            // Only these exact lower-case words count. As the picture is 4:3 by default, "on"
            // matters mainly after an earlier "off".
            if (v == "off") {
                options.aspect = false;
            } else if (v == "on") {
                options.aspect = true;
            } else {
                error = "--aspect: '" + v + "' is neither on nor off";
                return false;
            }
        } else if (arg == "--integer") {
            options.integerScale = true;
        } else if (arg == "--sensitivity") {
            if (!value(v)) {
                return false;
            }
            if (!ParsePositiveReal(v, options.sensitivity)) {
                error = "--sensitivity: '" + v + "' is not a positive number";
                return false;
            }
        } else if (arg == "--no-capture") {
            options.capture = false;
        } else if (arg == "--record" || arg == "--frame-log") {
            if (!value(arg == "--record" ? options.record : options.frameLog)) {
                return false;
            }
            windowOnly = true;
            windowOption = arg;
        } else {
            error = "unknown option '" + arg + "' (see --help)";
            return false;
        }
    }
    // Checked only now because --headless may come after the options that need it, as in "--state
    // FILE --headless".
    if (headlessOnly && !options.headless) {
        error = headlessOption + " needs --headless";
        return false;
    }
    if (windowOnly && options.headless) {
        error = windowOption + " is for the window, not --headless";
        return false;
    }
    // By here --record implies a window run and --control a headless one. --script is allowed in
    // both, so each of them needs its own check against it.
    if (!options.record.empty() && !options.script.empty()) {
        error = "--record and --script cannot be used together";
        return false;
    }
    if (options.control && !options.script.empty()) {
        error = "--control and --script cannot be used together";
        return false;
    }
    return true;
}
