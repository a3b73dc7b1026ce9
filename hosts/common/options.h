// The command line of the brodenhaim executable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Options {
    bool help = false;
    std::optional<uint32_t> seed;
    uint32_t memory = 600000;
    bool headless = false;

    // headless host
    std::string script;
    bool control = false;
    std::string stateFile;
    std::string framesDir;
    std::string textFile;
    std::optional<uint32_t> maxFrames;
    std::string digestsFile;  // digests of the state, picture and DAC
    uint32_t digestEvery = 500;

    // window host
    int scale = 0;            // 0: the largest that fits
    bool fullscreen = false;
    bool aspect = true;       // 4:3 as on a monitor; false: square pixels
    bool integerScale = false;
    double sensitivity = 1.0;
    bool capture = true;
    std::string record;
    std::string frameLog;     // per frame: the state and when it was shown
};

// Parses argv; on a problem returns false with a one-line message.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// The text of --help.
std::string UsageText();
