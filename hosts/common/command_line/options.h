// The command line of the brodenhaim executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/output/digest.h"
#include "platform/machine.h"

struct Options {
    bool help = false;
    bool version = false;
    std::optional<uint32_t> seed;
    uint32_t memory = pc::kDefaultHeapBytes;
    bool headless = false;

    // headless host
    std::string script;
    bool control = false;
    std::string stateFile;
    std::string framesDir;
    std::string textFile;
    std::optional<uint32_t> maxFrames;
    std::string digestsFile;  // digests of the state, picture and DAC
    uint32_t digestEvery = kDefaultDigestEvery;

    // window host
    int scale = 0;            // 0: the largest that fits
    bool fullscreen = false;
    bool aspect = true;       // 4:3 as on a monitor; false: square pixels
    bool integerScale = false;
    double sensitivity = 1.0;
    bool capture = true;
    bool pauseUnfocused = true; // the game stands still while the window has no focus
    bool exitAtEnd = false;     // no text screen to dismiss after the game
    std::string record;
    std::string frameLog;     // per frame: the state and when it was shown
    std::string configFile;   // preferences instead of the usual file
    bool keep = true;         // keep the game among this machine's games

    // the kept games
    bool scores = false;      // print the table
    bool json = false;        // ... as JSON
    bool check = false;       // ... replay every kept game instead
    std::string watch;        // play kept game ID
    std::string exportGame;   // write kept game ID ...
    std::string exportFile;   // ... to this file
    std::string importFile;   // replay a script and keep it when finished

    // the board
    std::string submit;       // send kept game ID to the board
    bool daily = false;       // play the day's seed of the board
    std::string server;       // the board's address (also a preference)
};

// Parses argv (without the program's name) over what `options` already
// holds, so that given options win over earlier values; on a problem
// returns false with a one-line message. Never exits, never throws.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// One preference (a window option by its long name without the dashes, its
// value as on the command line: "scale", "3"; "fullscreen", "yes"); false
// with a message when the name is not a preference or the value is bad.
bool ParsePreference(const std::string& name, const std::string& value, Options& options, std::string& error);

// The text of --help and of --version.
std::string UsageText();
std::string VersionText();
// The game's version alone ("1.0.0").
const char* VersionNumber();
