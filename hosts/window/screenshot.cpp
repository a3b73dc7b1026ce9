/*
 * Picks a folder for the current picture, writes it there as a PNG and reports the result on
 * standard error. SaveScreenshot gets the folder from ScreenshotFolder, creates it if needed,
 * builds an unused name from the local time and hands the captured display to the PNG writer.
 * ScreenshotFolder tries its sources in turn, an empty string meaning that a source gave nothing.
 * No state is kept between calls, so an edited user-dirs.dirs counts from the next shot.
 */
#include "hosts/window/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "hosts/common/command_line/excerpt.h"
#include "hosts/common/output/display_image.h"

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs, the desktop's own
// list of its folders: shell assignments of a quoted absolute path or one
// that starts with $HOME. (Read here rather than through a desktop library
// for this one line.)
std::string PicturesFromUserDirs(const std::string& home)
{
    std::string config = Environment("XDG_CONFIG_HOME");
    if (config.empty() || config[0] != '/') {
        config = home + "/.config";
    }
    std::ifstream in(config + "/user-dirs.dirs");
    const std::string key = "XDG_PICTURES_DIR=\"";
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        // The key already ends with the opening quote, so the line needs at least one character
        // more: a bare XDG_PICTURES_DIR=" would otherwise pass, its one quote serving as both.
        if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') {
            continue;
        }
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value.rfind("$HOME", 0) == 0) {
            // With a home of /home/me, $HOME/Pictures becomes /home/me/Pictures; 5 is the length
            // of "$HOME".
            value = home + value.substr(5);
        }
        if (!value.empty() && value[0] == '/' && value.find('"') == std::string::npos &&
            value.find('$') == std::string::npos) {
            // A later usable line replaces an earlier one, as in a shell; an unusable one leaves
            // it standing.
            found = value;
        }
    }
    // A pictures folder set to the home itself means "none" to the desktop.
    return found == home || found == home + "/" ? std::string() : found;
}

} // namespace

std::string ScreenshotFolder()
{
    const std::string pictures = Environment("XDG_PICTURES_DIR");
    if (!pictures.empty() && pictures[0] == '/') {
        return pictures;
    }
    const std::string home = Environment("HOME");
    if (home.empty() || home[0] != '/') {
        return std::string();
    }
    const std::string fromUserDirs = PicturesFromUserDirs(home);
    if (!fromUserDirs.empty()) {
        return fromUserDirs;
    }
    std::string data = Environment("XDG_DATA_HOME");
    if (data.empty() || data[0] != '/') {
        data = home + "/.local/share";
    }
    return data + "/brodenhaim/screenshots";
}

std::string SaveScreenshot(const pc::Machine& machine)
{
    const std::string folder = ScreenshotFolder();
    std::error_code ec;
    if (folder.empty()) {
        std::fprintf(stderr, "brodenhaim: no screenshot: no home folder to put it in\n");
        return std::string();
    }
    // The return value is false for a folder that already exists, so failure is read from ec
    // instead.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "brodenhaim: no screenshot: cannot make %s: %s\n",
                     Excerpt(folder, kPathExcerptLength).c_str(), ec.message().c_str());
        return std::string();
    }
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    // A second shot within the same second gets a number of its own.
    std::string name = folder + "/brodenhaim-" + stamp + ".png";
    // The second shot of a second ends in -2, the third in -3. An error from exists() reads as
    // "not there" and ends the search.
    for (int n = 2; std::filesystem::exists(name, ec); ++n) {
        name = folder + "/brodenhaim-" + stamp + "-" + std::to_string(n) + ".png";
    }
    std::string error;
    if (!WritePng(name, CaptureDisplay(machine), error)) {
        std::fprintf(stderr, "brodenhaim: no screenshot: %s\n", error.c_str());
        return std::string();
    }
    std::fprintf(stderr, "brodenhaim: screenshot saved as %s\n", Excerpt(name, kPathExcerptLength).c_str());
    return name;
}
