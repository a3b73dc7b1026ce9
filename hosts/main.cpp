// brodenhaim: the game in a window, or headless for tests and tools.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "game/main_sequence.h"
#include "hosts/board/board_client.h"
#include "hosts/common/exit_codes.h"
#include "hosts/common/command_line/options.h"
#include "hosts/common/output/output_file.h"
#include "hosts/common/record/hall.h"
#include "hosts/window/preferences.h"
#include "hosts/headless/headless_host.h"
#include "hosts/window/window_module.h"
#include "platform/machine.h"

namespace {

// What an error that reached the top is called in its one line.
std::string Describe(std::exception_ptr error)
{
    // An exception_ptr can't be inspected directly, so it is rethrown and sorted by type.
    // bad_alloc must come before its base std::exception, or it would get the general wording. A
    // runtime_error("x") gives "unexpected error: x", and a thrown int reaches the last handler.
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return std::string("unexpected error: ") + e.what();
    } catch (...) {
        return "unexpected error";
    }
}

[[noreturn]] void Fail(std::exception_ptr error)
{
    std::fprintf(stderr, "brodenhaim: %s\n", Describe(error).c_str());
    // _Exit runs no destructors or atexit handlers and need not flush streams, so the message is
    // pushed out first.
    std::fflush(stderr);
    std::_Exit(kExitInternalError);
}

// An exception that cannot reach main (thrown where the game's own code
// lies between) ends the program the same way.
[[noreturn]] void OnTerminate()
{
    // Null when terminate was called with no exception being handled; the fixed message below
    // covers that case.
    std::exception_ptr error = std::current_exception();
    if (error) {
        Fail(error);
    }
    std::fputs("brodenhaim: unexpected error\n", stderr);
    std::_Exit(kExitInternalError);
}

int Run(int argc, char** argv, const StandardStreams& streams)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    Options options;
    std::string error;
    if (!ParseOptions(args, options, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return kExitBadInput;
    }
    if (options.help || options.version) {
        // Help wins when both are set.
        const std::string text = options.help ? UsageText() : VersionText();
        if (!WriteStandardOutput(text.data(), text.size())) {
            // errno still belongs to the failed write here; a library call put in between could
            // overwrite it.
            std::fprintf(stderr, "brodenhaim: %s\n", WriteFailure("standard output", errno).c_str());
            return kExitOutputFailed;
        }
        return 0;
    }
    if (IsHallCommand(options)) {
        return RunHallCommand(options);
    }
    if (!options.submit.empty()) {
        return SubmitKeptGame(options);
    }
    int exitCode = 0;
    // Daily and watch preparation come before the choice of host, so the window and headless paths
    // both get the options as these steps leave them.
    if (options.daily && !PrepareDaily(options, exitCode, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return exitCode;
    }
    if (!options.watch.empty() && !PrepareWatch(options.watch, options.script, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return kExitBadInput;
    }
    if (!options.headless) {
        // Called for the window only, so preferences have no part in a headless run.
        if (!ApplyPreferences(args, options, error)) {
            std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
            return kExitBadInput;
        }
        RunWindowModule(options);
    }
    if (options.control && (!streams.inputOpen || !streams.outputOpen)) {
        std::fprintf(stderr, "brodenhaim: --control needs standard input and output open\n");
        return kExitBadInput;
    }
    // Static, so the pointer given to Boot doesn't refer to this function's stack frame.
    static HeadlessHost host;
    if (!host.Open(options, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return host.OpenExitCode();
    }
    pc::Boot(&host, options.memory);
    // In control mode this serves the commands ahead of the first "run", so it has to precede
    // GameMain.
    host.Start();
    GameMain();
    // No return value follows: Run relies on Terminate not coming back.
    pc::Terminate(pc::kExitNormal);
}

} // namespace

int main(int argc, char** argv)
{
    const StandardStreams streams = GuardStandardDescriptors();
    ReportWriteSignalsAsErrors();
    // Installed before Run, so that it also covers exceptions the catch below can't receive.
    std::set_terminate(OnTerminate);
    try {
        return Run(argc, argv, streams);
    } catch (...) {
        Fail(std::current_exception());
    }
}
