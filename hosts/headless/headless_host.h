// The headless host: runs the model PC on virtual time, as fast as the CPU
// allows, with input from a script or from a controlling program.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "hosts/common/command_line/options.h"
#include "hosts/common/session/session.h"
#include "hosts/common/session/virtual_clock.h"

class HeadlessHost : public VirtualClockHost {
public:
    // Reads the script, checks every output and only then makes them; false
    // with a message when something cannot be used.
    bool Open(const Options& options, std::string& error);
    // The exit code for a failed Open: a script or command line that cannot
    // be used, or an output that cannot be made.
    int OpenExitCode() const { return session_.RefusalExitCode(); }
    Session& session() { return session_; }

    // Control mode: answers commands until the first "run".
    void Start();

    void AwaitInput() override;
    void Presented() override;
    void FrameStarted(uint32_t frame) override;
    void FrameEnded(uint32_t frame) override;
    void ProgramEnding(int exitCode) override;
    uint32_t TimeOfDay() override { return session_.TimeOfDay(); }

private:
    // What serving one control command leads to.
    enum class Served { Next, Run, Quit };
    using CommandWords = std::vector<std::string>;
    struct ControlCommand {
        const char* name;
        Served (HeadlessHost::*serve)(const std::string& line, const CommandWords& words);
    };
    static const ControlCommand kControlCommands[];

    // Control mode: answers commands until a "run" (true) or the end of the
    // input or a "quit" (false).
    bool ServeCommands();
    Served ServeInput(const std::string& line, const CommandWords& words);
    Served ServeRun(const std::string& line, const CommandWords& words);
    Served ServeState(const std::string& line, const CommandWords& words);
    Served ServeDac(const std::string& line, const CommandWords& words);
    Served ServeText(const std::string& line, const CommandWords& words);
    Served ServeScreen(const std::string& line, const CommandWords& words);
    Served ServeQuit(const std::string& line, const CommandWords& words);
    bool TakesNoArguments(const CommandWords& words);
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

    Options options_;
    Session session_;

    uint32_t picturesShown_ = 0;
    int exitCode_ = 0;
    bool ending_ = false;

    // control mode
    uint64_t runBudget_ = 0;
    bool runPending_ = false;
    bool quitting_ = false;

    bool outputFailed_ = false;
};
