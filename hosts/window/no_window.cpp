// Built without the window host: only --headless runs.
#include <cstdio>
#include <cstdlib>

#include "hosts/window/window_module.h"
#include "hosts/common/exit_codes.h"

void RunWindowModule(const Options&)
{
    std::fprintf(stderr, "brodenhaim: this build has no window; use --headless\n");
    std::exit(kExitBadInput);
}
