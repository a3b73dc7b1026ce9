// Built without the window host: only --headless runs.
#include <cstdio>
#include <cstdlib>

#include "hosts/window/window_host.h"

void RunInWindow(const Options&)
{
    std::fprintf(stderr, "brodenhaim: this build has no window; use --headless\n");
    std::exit(2);
}
