// The headless host: runs the model PC on virtual time, as fast as the CPU
// allows, with input from a script or from a controlling program.
#pragma once

#include <cstdio>
#include <string>

#include "hosts/common/output/digest.h"
#include "hosts/common/command_line/options.h"
#include "hosts/common/output/output_file.h"
#include "hosts/common/input/script_player.h"
#include "platform/host.h"

class HeadlessHost : public pc::Host {
public:
    // Reads the script and prepares the outputs; false with a message when
    // something cannot be used.
    bool Open(const Options& options, std::string& error);
    // The exit code for a failed Open: a script that cannot be used, or an
    // output that cannot be made.
    int OpenExitCode() const { return openExitCode_; }
    // Input already read and parsed elsewhere (a verifier reads it from a
    // pipe once its sandbox is shut): as a --script file would give it.
    void LoadScript(Script script);

    // The seed the run uses, if one is fixed (option or script).
    std::optional<uint32_t> Seed() const { return seed_; }

    // Control mode: answers commands until the first "run".
    void Start();

    int64_t Now() override { return now_; }
    void WaitUntil(int64_t deadline) override;
    void AwaitInput() override;
    void Presented() override;
    void FrameStarted(uint32_t frame) override;
    void FrameEnded(uint32_t frame) override;
    void ProgramEnding(int exitCode) override;
    uint32_t TimeOfDay() override;

private:
    enum class Phase { Title, Play, GameOver, Ended };

    // Control mode: answers commands until a "run" (true) or the end of the
    // input or a "quit" (false).
    bool ServeCommands();
    void Reply(const std::string& line);
    // One control line, at most kMaxCommandLine bytes kept; false at the
    // end of the input.
    bool ReadCommandLine(std::string& line);
    // The first output failure is reported; the run stops with its own
    // exit code.
    void NoteOutputFailure(const std::string& message);
    [[noreturn]] void OutputFailed(const std::string& message);

    static constexpr size_t kMaxCommandLine = 64 * 1024;
    std::string RunReply() const;
    const char* PhaseName() const;

    Options options_;
    ScriptPlayer script_;
    std::optional<uint32_t> seed_;

    int64_t now_ = 0;
    uint32_t framesEnded_ = 0;
    uint32_t picturesShown_ = 0;
    Phase phase_ = Phase::Title;
    int exitCode_ = 0;

    // control mode
    uint64_t runBudget_ = 0;
    bool runPending_ = false;
    bool quitting_ = false;

    bool outputFailed_ = false;
    int openExitCode_ = 2;
    LineFile state_;
    LineFile digestsOut_;
    DigestRecorder digests_;
};
