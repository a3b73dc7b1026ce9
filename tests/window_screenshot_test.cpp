// Where F12 puts its pictures: the pictures folder the desktop names, else
// the game's data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "hosts/window/screenshot.h"
#include "test_support.h"

namespace {

// Runs ScreenshotFolder() under controlled environments and compares the folder it returns with
// the expected one. Each table case writes or omits a user-dirs.dirs file in a temporary config
// folder, then passes a base environment plus its own variables to WithEnvironment(), which
// applies them to the whole process around the call. The cases share one temporary home, so the
// file is reset before each.
struct Env {
    const char* name;
    // nullopt removes the variable, which differs from setting it to an empty string.
    std::optional<std::string> value;
};

// ScreenshotFolder() with these variables set (or removed); puts them back.
std::string WithEnvironment(const std::vector<Env>& vars)
{
    std::vector<std::optional<std::string>> old;
    for (const Env& v : vars) {
        const char* was = std::getenv(v.name);
        // Copied into a string at once, because the setenv or unsetenv below may invalidate the
        // pointer getenv returned.
        old.push_back(was ? std::optional<std::string>(was) : std::nullopt);
        if (v.value) {
            setenv(v.name, v.value->c_str(), 1);
        } else {
            unsetenv(v.name);
        }
    }
    const std::string folder = ScreenshotFolder();
    for (size_t i = 0; i < vars.size(); ++i) {
        if (old[i]) {
            setenv(vars[i].name, old[i]->c_str(), 1);
        } else {
            unsetenv(vars[i].name);
        }
    }
    return folder;
}

TEST(WindowScreenshots, GoToThePicturesFolderTheDesktopNames)
{
    const std::string home = TempDir("shots-home");
    const std::string config = home + "/conf";
    std::filesystem::create_directories(config);
    struct Case {
        std::string userDirs; // empty: no user-dirs.dirs
        // Only what differs from the base environment built in the loop.
        std::vector<Env> env;
        std::string folder;
    };
    // A relative XDG_DATA_HOME is expected to be ignored, giving the same folder as when it is
    // unset.
    const Case cases[] = {
        {"", {}, home + "/.local/share/brodenhaim/screenshots"},
        {"", {{"XDG_DATA_HOME", "/data"}}, "/data/brodenhaim/screenshots"},
        {"", {{"XDG_DATA_HOME", "relative"}}, home + "/.local/share/brodenhaim/screenshots"},
        {"", {{"XDG_PICTURES_DIR", "/pics"}}, "/pics"},
        {"# made by the desktop\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", {},
         home + "/Bilder"},
        {"XDG_PICTURES_DIR=\"/srv/shared pictures\"\n", {}, "/srv/shared pictures"},
        // The home itself means no pictures folder; other shell forms are
        // not taken.
        {"XDG_PICTURES_DIR=\"$HOME/\"\n", {}, home + "/.local/share/brodenhaim/screenshots"},
        {"XDG_PICTURES_DIR=\"$(rm -rf ~)\"\n", {}, home + "/.local/share/brodenhaim/screenshots"},
        {"XDG_PICTURES_DIR=$HOME/Unquoted\n", {}, home + "/.local/share/brodenhaim/screenshots"},
    };
    for (const Case& c : cases) {
        // Without this, a case with empty userDirs would read the file of the case before it.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(config + "/user-dirs.dirs");
        if (!c.userDirs.empty()) {
            WriteFile(config + "/user-dirs.dirs", c.userDirs);
        }
        std::vector<Env> env = {{"HOME", home},
                                {"XDG_CONFIG_HOME", config},
                                {"XDG_DATA_HOME", std::nullopt},
                                {"XDG_PICTURES_DIR", std::nullopt}};
        // Appended last so that a case overrides the base: XDG_DATA_HOME is first removed, then
        // set to "/data" in the second case.
        env.insert(env.end(), c.env.begin(), c.env.end());
        EXPECT_EQ(WithEnvironment(env), c.folder) << c.userDirs;
    }
    EXPECT_EQ(WithEnvironment({{"HOME", std::nullopt}, {"XDG_PICTURES_DIR", std::nullopt}}), "");
    std::filesystem::remove_all(home);
}

} // namespace
