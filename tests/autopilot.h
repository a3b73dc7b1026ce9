// A player for long test runs: from the state at the end of a frame it picks
// the mouse x and buttons of the next one. It stands under the drop, shoots a
// roller that comes at it and goes for a bonus item that is about to be
// catchable. It plays in-process (AutopilotHost) or drives the executable
// through the headless host's control protocol (PlayThroughControl).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/state.h"
#include "test_support.h"

struct AutopilotInput {
    uint16_t mouseX = 0;
    uint16_t buttons = 0;
};

AutopilotInput AutopilotDecide(const GameState& s);

// The fields the autopilot looks at, from a state line of the headless host.
GameState GameStateFromJson(const nlohmann::json& j);

// Plays a whole game in-process: types a key whenever the game waits (the
// title, the game-over message), sets the mouse and buttons for every
// frame, and writes what it did as a script for the headless host.
class AutopilotHost : public TestHost {
public:
    explicit AutopilotHost(uint32_t seed);

    void AwaitInput() override;
    void FrameEnded(uint32_t frame) override;

    // Boots the model with this host and a cleared state.
    void Boot();

    // The input so far as a script ("seed N", then "FRAME COMMAND" lines).
    std::string Script() const { return script_; }

    std::vector<nlohmann::ordered_json> states; // the state after every frame
    uint32_t frames = 0;
    int keysTyped = 0;

private:
    void Steer(uint32_t nextFrame);

    std::string script_;
};

// Plays a whole game through `brodenhaim --headless --control --seed N`,
// asking for the state after every frame. Returns the states in order; the
// exit code and the last run reply go to the out-parameters.
std::vector<nlohmann::json> PlayThroughControl(uint32_t seed, int& exitCode, std::string& lastReply);
