#include "hosts/window/screenshot.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "hosts/common/display_image.h"

std::string SaveScreenshot(const pc::Machine& machine)
{
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    // A second shot within the same second gets a number of its own.
    std::string name = std::string("brodenhaim-") + stamp + ".png";
    for (int n = 2; std::filesystem::exists(name); ++n) {
        name = std::string("brodenhaim-") + stamp + "-" + std::to_string(n) + ".png";
    }
    std::string error;
    if (!WritePng(name, CaptureDisplay(machine), error)) {
        std::fprintf(stderr, "brodenhaim: no screenshot: %s\n", error.c_str());
        return std::string();
    }
    std::fprintf(stderr, "brodenhaim: screenshot saved as %s\n", name.c_str());
    return name;
}
