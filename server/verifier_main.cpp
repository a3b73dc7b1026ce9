// brodenhaim-verify: plays one submitted game for the server, shut in its
// sandbox. The server starts it with the limits on its command line, writes
// the script to its standard input and closes it, and reads on standard
// output the digest lines of the run (every checkpoint with the state's
// values, then the end line), as `brodenhaim --headless --digests` writes
// them but for the picture and DAC digests: the verifier is built on the
// display backend that keeps no pixels (platform/null/pixels.cpp), since
// the rules never read one back. A script that cannot be used is one line
// on standard error and exit code 2.
//
//   brodenhaim-verify --every N --max-frames N --cpu-seconds N --memory-bytes N [--heap-bytes N]
//
// --heap-bytes is the game's free memory, as `brodenhaim --memory` (the
// default of both when left out); the server never gives it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>

#include "game/main_sequence.h"
#include "hosts/common/exit_codes.h"
#include "hosts/common/input/script.h"
#include "hosts/common/input/script_player.h"
#include "hosts/common/output/digest.h"
#include "hosts/common/record/replay_record.h"
#include "hosts/common/session/virtual_clock.h"
#include "platform/machine.h"
#include "server/sandbox.h"
#include "server/verifier_faults.h"

namespace {

bool WriteAll(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(1, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The headless replay on virtual time, as `brodenhaim --headless --script`
// plays it, with the digest lines written to standard output as the frames
// end: the descriptor is there before the sandbox shuts, and no file is
// opened for it.
class VerifierHost : public VirtualClockHost {
public:
    VerifierHost(Script script, uint32_t every, uint32_t maxFrames)
        : digests_(every, ShownScreen{}), maxFrames_(maxFrames)
    {
        seed_ = *script.seed;
        script_.Load(std::move(script));
    }

    void AwaitInput() override
    {
        if (!script_.KeyWanted()) {
            pc::Terminate(pc::kExitBreak);
        }
    }
    void Presented() override {}
    void FrameStarted(uint32_t frame) override
    {
        if (frame > maxFrames_) {
            pc::Terminate(pc::kExitBreak);
        }
        script_.FrameStarted(frame);
    }
    void FrameEnded(uint32_t frame) override
    {
        Emit(digests_.FrameEnded(frame));
        if (frame >= maxFrames_) {
            pc::Terminate(pc::kExitBreak);
        }
    }
    void ProgramEnding(int exitCode) override
    {
        if (!ended_) {
            ended_ = true;
            Emit(digests_.ProgramEnding(exitCode));
        }
    }
    uint32_t TimeOfDay() override { return seed_; }

private:
    void Emit(const std::string& text)
    {
        if (!text.empty() && !WriteAll(text)) {
            std::_Exit(kExitOutputFailed);
        }
    }

    ScriptPlayer script_;
    DigestRecorder digests_;
    uint32_t maxFrames_;
    uint32_t seed_ = 0;
    bool ended_ = false;
};

[[noreturn]] void Refuse(const std::string& message, int code)
{
    std::fprintf(stderr, "brodenhaim-verify: %s\n", message.c_str());
    std::_Exit(code);
}

bool ReadNumber(const char* text, uint64_t& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text, &end, 10);
    return errno == 0 && end != text && *end == '\0';
}

// Standard input to its end, at most kMaxScriptBytes.
std::string ReadInput()
{
    std::string text;
    char block[65536];
    for (;;) {
        const ssize_t n = read(0, block, sizeof block);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            Refuse(std::string("cannot read the script: ") + std::strerror(errno), kExitBadInput);
        }
        if (n == 0) {
            return text;
        }
        if (text.size() + static_cast<size_t>(n) > kMaxScriptBytes) {
            Refuse("the script is larger than 16 MiB", kExitBadInput);
        }
        text.append(block, static_cast<size_t>(n));
    }
}

} // namespace

int main(int argc, char** argv)
{
    uint64_t every = kDefaultDigestEvery;
    uint64_t maxFrames = kMostReplayFrames;
    uint64_t heapBytes = pc::kDefaultHeapBytes;
    SandboxLimits limits;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        uint64_t value = 0;
        if (!ReadNumber(argv[i + 1], value)) {
            Refuse("bad value of " + name, kExitBadInput);
        }
        if (name == "--every" && value > 0 && value <= 0xffffffffu) {
            every = value;
        } else if (name == "--max-frames" && value <= 0xffffffffu) {
            maxFrames = value;
        } else if (name == "--cpu-seconds" && value > 0 && value <= 0xffffffffu) {
            limits.cpuSeconds = static_cast<uint32_t>(value);
        } else if (name == "--memory-bytes" && value > 0) {
            limits.addressSpaceBytes = value;
        } else if (name == "--heap-bytes" && value <= 0xffffffffu) {
            heapBytes = value;
        } else {
            Refuse("bad option " + name, kExitBadInput);
        }
    }
    if (argc % 2 != 1) {
        Refuse("an option without its value", kExitBadInput);
    }
    // Standard output's buffer is set before the sandbox shuts: stdio would
    // otherwise ask what the descriptor is (fstat, not allowed) the first
    // time the program writes there, which the runtime error's report does.
    static char outputBuffer[BUFSIZ];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    std::string error;
    if (!ShutSandbox(limits, error)) {
        Refuse(error, kExitInternalError);
    }
    const std::string text = ReadInput();
    ActOnFaultMarker(text);
    Script script;
    if (!ParseScript(text, script, error)) {
        Refuse("script: " + error, kExitBadInput);
    }
    if (!script.seed) {
        Refuse("script: no seed line", kExitBadInput);
    }
    static VerifierHost host(std::move(script), static_cast<uint32_t>(every), static_cast<uint32_t>(maxFrames));
    pc::Boot(&host, static_cast<uint32_t>(heapBytes));
    GameMain();
    pc::Terminate(pc::kExitNormal);
}
