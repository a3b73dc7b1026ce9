// The window module's entry point, called by the program once it has
// loaded the module (see window_module.h).
#include "hosts/window/window_host.h"
#include "hosts/window/window_module.h"

extern "C" [[noreturn]] void brodenhaim_window_main(const Options* options)
{
    RunInWindow(*options);
}
