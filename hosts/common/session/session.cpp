/*
 * Carries one run from its options to a finished game. Prepare or PrepareWithScriptText loads the
 * script and checks the paths, Open makes the files, the host's callbacks then report input and
 * frames, and ProgramEnding closes the outputs and passes a FinishedGame to the hook. PlanOutput
 * has to come before preparing, because Check copies the host's outputs at that point, and
 * KeepTraces before Open, which sets up the digest recorder. FrameEnded leaves behind the frame
 * count, state values and checkpoints from which ProgramEnding builds the result.
 */
#include "hosts/common/session/session.h"

#include <utility>

#include "hosts/common/exit_codes.h"
#include "hosts/common/output/state_json.h"

const char* PhaseName(pc::Phase phase)
{
    switch (phase) {
    case pc::Phase::Title:
        return "title";
    case pc::Phase::Play:
        return "play";
    case pc::Phase::GameOver:
        return "gameover";
    case pc::Phase::Ended:
        return "ended";
    }
    // Reached only by a value that is none of the cases above.
    return "play";
}

void Session::PlanOutput(const char* option, const std::string& path, PlannedOutput::Kind kind)
{
    if (!path.empty()) {
        hostOutputs_.push_back(PlannedOutput{option, path, kind});
    }
}

bool Session::Prepare(const Options& options, std::string& error)
{
    options_ = options;
    // Set ahead of the script, so that a failure to read it already has its exit code; Check then
    // replaces it with its own result.
    refusal_ = kExitBadInput;
    if (!options.script.empty()) {
        Script script;
        if (!ReadScriptFile(options.script, script, error)) {
            return false;
        }
        script_.Load(std::move(script));
        hasScript_ = true;
    }
    return Check(error);
}

bool Session::PrepareWithScriptText(const Options& options, const std::string& scriptText, std::string& error)
{
    options_ = options;
    refusal_ = kExitBadInput;
    if (!scriptText.empty()) {
        Script script;
        std::string message;
        if (!ParseScript(scriptText, script, message)) {
            error = "script: " + message;
            return false;
        }
        script_.Load(std::move(script));
        hasScript_ = true;
    }
    return Check(error);
}

bool Session::Check(std::string& error)
{
    std::vector<PlannedOutput> outputs;
    auto plan = [&outputs](const char* option, const std::string& path) {
        if (!path.empty()) {
            outputs.push_back(PlannedOutput{option, path, PlannedOutput::Kind::File});
        }
    };
    plan("--state", options_.stateFile);
    plan("--digests", options_.digestsFile);
    plan("--record", options_.record);
    // The host's outputs go last, so a clash between one of them and a session output names the
    // session's option first.
    outputs.insert(outputs.end(), hostOutputs_.begin(), hostOutputs_.end());
    const std::vector<PlannedInput> inputs = {{"--script", options_.script}, {"--config", options_.configFile}};
    refusal_ = CheckOutputs(outputs, inputs, error);
    return refusal_ == 0;
}

bool Session::Open(std::string& error)
{
    // Holds for each early return below and is cleared only once all the requested files are open.
    refusal_ = kExitOutputFailed;
    if (!options_.stateFile.empty() && !stateFile_.Open(options_.stateFile, error)) {
        return false;
    }
    if (!options_.digestsFile.empty() || keepTraces_) {
        digests_ = DigestRecorder(options_.digestEvery, ShownScreen{pc::vgaMemory, &pc::machine.dac});
    }
    if (!options_.digestsFile.empty() &&
        !(digestFile_.Open(options_.digestsFile, error) && digestFile_.Append(DigestRecorder::Header(), error))) {
        return false;
    }
    if (keepTraces_) {
        digestTrace_ = DigestRecorder::Header();
    }
    if (!options_.record.empty() && !input_.Open(options_.record, error)) {
        return false;
    }
    refusal_ = 0;
    opened_ = true;
    return true;
}

uint32_t Session::TimeOfDay()
{
    const uint32_t seed = options_.seed ? *options_.seed : script_.Seed() ? *script_.Seed() : pc::LocalTimeOfDay();
    // The game may ask for the time more than once; the recording gets a single seed line, and
    // seedRead_ keeps that first value for the finished game.
    if (!seedRead_) {
        seedRead_ = seed;
        input_.Seed(seed);
    }
    return seed;
}

void Session::FrameStarted(uint32_t frame)
{
    if (hasScript_) {
        script_.FrameStarted(frame);
    }
}

bool Session::KeyWanted()
{
    return hasScript_ && script_.KeyWanted();
}

// With frame 7 ended, a command is recorded under frame 8.
void Session::Apply(const InputCommand& command)
{
    ApplyInputCommand(command, pc::machine);
    // At the title the input belongs to its key wait (frame 0); later, to
    // the frame that starts next, or to the key wait after the last one.
    input_.Command(pc::machine.frameNumber == 0 ? 0 : framesEnded_ + 1, command);
}

bool Session::FrameEnded(uint32_t frame, std::string& error)
{
    framesEnded_ = frame;
    // Copied at every frame end because ProgramEnding takes the score, level and last digest from
    // this copy, so the result belongs to the last ended frame even if the state changes
    // afterwards.
    lastValues_ = StateValues(gameState);
    // Checkpoints keep this fixed interval whatever options_.digestEvery sets for the digest
    // lines.
    if (frame % kDefaultDigestEvery == 0) {
        checkpoints_.push_back({frame, StateDigest(lastValues_)});
    }
    // The line is formatted straight into the file's own line space, so the longest state line has
    // to fit there.
    static_assert(kStateLineMax <= LineFile::kMaxLine);
    if (stateFile_.IsOpen()) {
        char* line = stateFile_.LineSpace();
        const size_t length = FormatGameStateLine(line, frame);
        // Taken before Commit, so the trace has the line even when writing it fails.
        if (keepStates_) {
            stateTrace_.append(line, length);
        }
        if (!stateFile_.Commit(length, error)) {
            return false;
        }
    } else if (keepStates_) {
        char line[kStateLineMax];
        stateTrace_.append(line, FormatGameStateLine(line, frame));
    }
    if (digestFile_.IsOpen() || keepTraces_) {
        // Asked for once a frame and shared, so the trace and the file get the same text.
        const std::string digest = digests_.FrameEnded(frame);
        if (keepTraces_) {
            digestTrace_ += digest;
        }
        if (digestFile_.IsOpen() && !digestFile_.Append(digest, error)) {
            return false;
        }
    }
    return true;
}

bool Session::FlushOutputs(std::string& error)
{
    // Stops at the first file that fails, which leaves that file's message in error.
    return (!stateFile_.IsOpen() || stateFile_.Flush(error)) && (!digestFile_.IsOpen() || digestFile_.Flush(error));
}

bool Session::ProgramEnding(int exitCode, std::string& error)
{
    // A repeated call returns true whatever the first one returned, so the first result is the one
    // to act on.
    if (ended_) {
        return true;
    }
    ended_ = true;
    bool ok = stateFile_.Close(error);
    if (digestFile_.IsOpen() || keepTraces_) {
        const std::string last = digests_.ProgramEnding(exitCode);
        if (keepTraces_) {
            digestTrace_ += last;
        }
        std::string digestError;
        // Passed over when the state file failed to close, so error keeps that earlier message.
        if (digestFile_.IsOpen() && ok &&
            !(digestFile_.Append(last, digestError) && digestFile_.Close(digestError))) {
            error = digestError;
            ok = false;
        }
    }
    if (!input_.Close()) {
        ok = false; // reported as it happened
    }
    // The hook needs a successful Open but not a successful close: it receives the game even when
    // ok is false.
    if (gameEnded_ && opened_) {
        FinishedGame game;
        game.exitCode = exitCode;
        game.frames = framesEnded_;
        game.seed = seedRead_;
        game.result.frames = framesEnded_;
        game.result.exitCode = exitCode;
        game.result.score = static_cast<uint32_t>(lastValues_[kStateScoreField]);
        game.result.level = static_cast<uint32_t>(lastValues_[kStateLevelField]);
        game.result.lastState = StateDigest(lastValues_);
        game.checkpoints = checkpoints_;
        // A scripted run is kept as the lines the script player gave out, headed by the seed in
        // use, so a seed of 42 from the options puts "seed 42" first even if the script names
        // another. Without a script the recorder's text serves, which had its seed line from
        // TimeOfDay.
        game.input = hasScript_ ? (seedRead_ ? "seed " + std::to_string(*seedRead_) + "\n" : "") + script_.TakenText()
                                : input_.Text();
        gameEnded_(game);
    }
    return ok;
}
