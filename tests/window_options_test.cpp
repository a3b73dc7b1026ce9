// The window's own options: wrong use is a one-line error and exit code 2
// (3 for an output that cannot be made) before anything starts: no window
// is opened for these, and no file the user had is touched.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "hosts/common/exit_codes.h"
#include "test_support.h"

namespace {

TEST(WindowOptions, MisuseIsAOneLineErrorBeforeAnythingStarts)
{
    const std::string dir = TempDir("window-options");
    WriteFile(dir + "/bad.txt", "seed 1\n0 key space\n5 jump\n");
    const std::string demo = "seed 5\n0 key space\n";
    WriteFile(dir + "/mine.txt", demo);
    WriteFile(dir + "/prefs.ini", "scale = 2\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
        int exitCode = kExitBadInput;
    };
    const Case cases[] = {
        {{"--headless", "--record", dir + "/r.txt"}, "--record is for the window, not --headless"},
        {{"--headless", "--frame-log", dir + "/f.jsonl"}, "--frame-log is for the window, not --headless"},
        {{"--record", dir + "/r.txt", "--script", dir + "/bad.txt"}, "--record and --script cannot be used together"},
        {{"--frame-log"}, "option --frame-log needs a value"},
        {{"--script", dir + "/missing.txt"}, "cannot read script " + dir + "/missing.txt"},
        {{"--script", dir + "/bad.txt"}, "line 3: unknown command 'jump'"},
        {{"--script", "/dev/zero"}, "script /dev/zero is larger than 16 MiB"},
        {{"--record", dir + "/no/such/folder/r.txt"}, "cannot write " + dir + "/no/such/folder/r.txt", kExitOutputFailed},
        {{"--record", dir}, "cannot write " + dir + ": Is a directory", kExitOutputFailed},
        {{"--frame-log", dir}, "cannot write " + dir + ": Is a directory", kExitOutputFailed},
        {{"--record", dir + "/mine.txt", "--frame-log", dir + "/no/such/f.jsonl"}, "cannot write " + dir + "/no/such", kExitOutputFailed},
        {{"--record", dir + "/mine.txt", "--frame-log", dir + "/./mine.txt"}, "--record and --frame-log name one file"},
        {{"--record", dir + "/prefs.ini", "--config", dir + "/prefs.ini"}, "--record names the --config file"},
    };
    for (const Case& c : cases) {
        RunResult r = RunGame(c.args);
        EXPECT_EQ(ReadFile(dir + "/mine.txt"), demo) << c.message;
        EXPECT_EQ(ReadFile(dir + "/prefs.ini"), "scale = 2\n") << c.message;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// Sets (or with nothing, removes) an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(WindowOptions, NoDisplayIsOneLineSuggestingHeadlessAndExit2AtOnce)
{
    struct Case {
        std::optional<std::string> display;
        std::string message;
    };
    const Case cases[] = {
        {std::nullopt, "no display to open a window on (DISPLAY is not set); use --headless"},
        {"", "no display to open a window on"},
        {":187", "use --headless"}, // no X server there
    };
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    ScopedEnv driver("SDL_VIDEODRIVER", std::nullopt);
    // A demo and a frame log named are kept as they were: nothing is made
    // before the display answers.
    const std::string dir = TempDir("no-display");
    WriteFile(dir + "/mygame.txt", "seed 5\n0 key space\n");
    WriteFile(dir + "/frames.jsonl", "{}\n");
    for (const Case& c : cases) {
        ScopedEnv display("DISPLAY", c.display);
        const auto start = std::chrono::steady_clock::now();
        RunResult r = RunGame({"--record", dir + "/mygame.txt", "--frame-log", dir + "/frames.jsonl"});
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(ReadFile(dir + "/mygame.txt"), "seed 5\n0 key space\n") << c.message;
        EXPECT_EQ(ReadFile(dir + "/frames.jsonl"), "{}\n") << c.message;
        EXPECT_EQ(r.exitCode, kExitBadInput) << c.message;
        EXPECT_EQ(r.err.rfind("brodenhaim: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // At once: no wait for a display that never answers (a bound only a
        // hang reaches, however busy the machine).
        EXPECT_LT(took, std::chrono::seconds(10));
    }
}

} // namespace
