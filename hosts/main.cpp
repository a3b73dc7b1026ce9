// brodenhaim: the game in a window, or headless for tests and tools.
#include <cstdio>
#include <string>
#include <vector>

#include "game/main_sequence.h"
#include "hosts/common/options.h"
#include "hosts/common/preferences.h"
#include "hosts/headless/headless_host.h"
#include "hosts/window/window_host.h"
#include "platform/machine.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    std::string error;
    if (!ParseOptions(args, options, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return 2;
    }
    if (options.help || options.version) {
        std::fputs(options.help ? UsageText().c_str() : VersionText().c_str(), stdout);
        return 0;
    }
    if (!options.headless) {
        if (!ApplyPreferences(args, options, error)) {
            std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
            return 2;
        }
        RunInWindow(options);
    }
    static HeadlessHost host;
    if (!host.Open(options, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return 2;
    }
    pc::Boot(&host, options.memory);
    host.Start();
    GameMain();
    pc::Terminate(0);
}
