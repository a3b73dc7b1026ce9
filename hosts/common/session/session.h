// One run of the game as every host shares it: the script and the seed, the
// game's phase (the model PC's), what the game read (kept as a script), the
// recorders (state lines, digests, a demo file) and the outputs, every one
// checked before any is made. A host adds only its clock, its input and what
// it shows; of the game it reads only instrumentation (the phase, the frame
// number, the state for the recorders).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/command_line/options.h"
#include "hosts/common/input/script_player.h"
#include "hosts/common/output/digest.h"
#include "hosts/common/output/output_file.h"
#include "hosts/common/record/replay_record.h"
#include "hosts/common/session/output_plan.h"
#include "hosts/common/session/recorder.h"
#include "platform/machine.h"

// What a game leaves when the program ends, for whoever keeps games. The
// final state is the game's own (gameState) at that moment.
struct FinishedGame {
    int exitCode = 0;
    uint32_t frames = 0;        // frames that ended
    std::optional<uint32_t> seed; // none when the game never read the clock
    std::string input;          // what the game read, as a script
    // What the game gave (its score, level and last state digest) and the
    // state digest every kDefaultDigestEvery frames, for its replay record.
    ReplayResult result;
    std::vector<ReplayCheckpoint> checkpoints;
};

// The phase by the name the control protocol and the page use.
const char* PhaseName(pc::Phase phase);

class Session {
public:
    using GameEndHook = std::function<void(const FinishedGame&)>;

    // --- Before the run. Nothing is written until Open.

    // An output the host makes itself (a folder of pictures, a frame log):
    // checked with the session's own. `option` names it in messages.
    void PlanOutput(const char* option, const std::string& path,
                    PlannedOutput::Kind kind = PlannedOutput::Kind::File);
    // Reads the script of the options (or takes `scriptText`, for a host
    // that has it in hand) and checks every input and output. False with a
    // one-line message; RefusalExitCode() then says how the run ends.
    bool Prepare(const Options& options, std::string& error);
    bool PrepareWithScriptText(const Options& options, const std::string& scriptText, std::string& error);
    int RefusalExitCode() const { return refusal_; }
    // Makes the session's outputs; false with a message (an output failure).
    bool Open(std::string& error);

    // The digests of the run, and unless told not to its state lines, kept
    // in memory as well, for a host without files (the page's replays).
    void KeepTraces(bool withStates = true)
    {
        keepTraces_ = true;
        keepStates_ = withStates;
    }
    const std::string& StateTrace() const { return stateTrace_; }
    const std::string& DigestTrace() const { return digestTrace_; }

    // Called once, when the program of an opened run ends (after the
    // outputs are closed).
    void OnGameEnded(GameEndHook hook) { gameEnded_ = std::move(hook); }

    // --- The run, from the host's callbacks.

    const Options& options() const { return options_; }
    bool HasScript() const { return hasScript_; }
    // The seed of the run: the options', else the script's, else the time
    // of day; the first one read is recorded.
    uint32_t TimeOfDay();
    // Frame `frame` begins: a script's lines up to it take effect.
    void FrameStarted(uint32_t frame);
    // The program waits for a key: a script types its next one. False when
    // the script has none left (or there is no script).
    bool KeyWanted();
    // Input from a controller: applied now and recorded.
    void Apply(const InputCommand& command);
    // Where a host that turns a player's hand into input records it.
    Recorder& Input() { return input_; }
    // The frame's state line and digest line; false with a message when an
    // output failed.
    bool FrameEnded(uint32_t frame, std::string& error);
    uint32_t FramesEnded() const { return framesEnded_; }
    // Writes out the state lines and digests kept so far, so that whoever
    // reads the files beside the run (a controller) sees every ended frame.
    bool FlushOutputs(std::string& error);
    // Closes the session's outputs and hands the game to the hook; only the
    // first call counts. False with the first failure's message.
    bool ProgramEnding(int exitCode, std::string& error);

private:
    bool Check(std::string& error);

    Options options_;
    std::vector<PlannedOutput> hostOutputs_;
    int refusal_ = 0;
    bool hasScript_ = false;
    ScriptPlayer script_;
    std::optional<uint32_t> seedRead_;

    Recorder input_;
    LineFile stateFile_;
    LineFile digestFile_;
    DigestRecorder digests_;
    bool keepTraces_ = false;
    bool keepStates_ = false;
    std::string stateTrace_;
    std::string digestTrace_;

    uint32_t framesEnded_ = 0;
    std::array<int32_t, kStateFieldCount> lastValues_{};
    std::vector<ReplayCheckpoint> checkpoints_;
    bool opened_ = false;
    bool ended_ = false;
    GameEndHook gameEnded_;
};
