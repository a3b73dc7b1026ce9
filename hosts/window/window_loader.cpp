// The program's side of the window module: find it, load it, run it.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hosts/window/window_module.h"
#include "hosts/common/exit_codes.h"

namespace {

// The folder of the running program.
std::string ProgramFolder()
{
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return ".";
    }
    std::string p(path, static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? "." : p.substr(0, slash);
}

} // namespace

void RunWindowModule(const Options& options)
{
    const std::string folder = ProgramFolder();
    // Beside the program in a build folder; where it is installed, in the
    // module's folder (data/install.cmake).
    const std::string places[] = {folder + "/" + kWindowModuleName,
                                  folder + "/" BRODENHAIM_MODULE_FROM_PROGRAM "/" + kWindowModuleName};
    std::string failure;
    for (const std::string& place : places) {
        if (access(place.c_str(), F_OK) != 0) {
            continue;
        }
        void* module = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            failure = dlerror();
            break;
        }
        auto entry = reinterpret_cast<WindowModuleEntry>(dlsym(module, kWindowModuleEntry));
        if (entry == nullptr) {
            failure = place + " has no " + kWindowModuleEntry;
            break;
        }
        entry(&options);
        std::exit(pc::kExitNormal); // not reached: the program ends inside
    }
    if (failure.empty()) {
        failure = std::string("no ") + kWindowModuleName + " beside the program or in " BRODENHAIM_MODULE_FROM_PROGRAM "/";
    }
    std::fprintf(stderr, "brodenhaim: cannot start the window: %s; use --headless\n", failure.c_str());
    std::exit(kExitBadInput);
}
