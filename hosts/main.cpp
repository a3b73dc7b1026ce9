// brodenhaim: the game in a window, or headless for tests and tools.
#include <cstdio>
#include <string>
#include <vector>

#include "game/main_sequence.h"
#include "hosts/common/options.h"
#include "hosts/headless/headless_host.h"
#include "hosts/window/window_host.h"
#include "platform/machine.h"

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (!options.headless) {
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
