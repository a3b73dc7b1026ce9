// Times whole headless games in-process and the floor a frame cannot go
// below (the two 64000-byte copies of every frame: background to work
// buffer, work buffer to display memory), measured in the same run.
//
// A game ends its process (pc::Terminate), so each play runs in a child
// process of its own, which times its frames and reports through a pipe.
// Each script is played several times; the fastest play of each counts.
//
//   bench [--plays N] SCRIPT...
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/main_sequence.h"
#include "hosts/common/command_line/options.h"
#include "hosts/common/exit_codes.h"
#include "hosts/headless/headless_host.h"
#include "platform/machine.h"

namespace {

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Timing {
    int64_t ns = 0;
    uint32_t frames = 0;
};

// The headless host, timing from the first frame to the end of the program.
class TimingHost : public HeadlessHost {
public:
    explicit TimingHost(int reportFd) : reportFd_(reportFd) {}

    void FrameStarted(uint32_t frame) override
    {
        if (frame == 1) {
            start_ = NowNs();
        }
        HeadlessHost::FrameStarted(frame);
    }
    void FrameEnded(uint32_t frame) override
    {
        frames_ = frame;
        HeadlessHost::FrameEnded(frame);
    }
    void ProgramEnding(int exitCode) override
    {
        Timing t{NowNs() - start_, frames_};
        HeadlessHost::ProgramEnding(exitCode);
        if (write(reportFd_, &t, sizeof t) != static_cast<ssize_t>(sizeof t)) {
            std::_Exit(kExitOutputFailed);
        }
    }

private:
    int reportFd_;
    int64_t start_ = 0;
    uint32_t frames_ = 0;
};

bool Play(const std::string& script, Timing& timing)
{
    int fds[2];
    if (pipe(fds) != 0) {
        return false;
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Options options;
        std::string error;
        if (!ParseOptions({"--headless", "--script", script}, options, error)) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            std::_Exit(kExitBadInput);
        }
        static TimingHost host(fds[1]);
        if (!host.Open(options, error)) {
            std::fprintf(stderr, "bench: %s\n", error.c_str());
            std::_Exit(kExitBadInput);
        }
        // What the game says on its way out (a script that runs out of keys,
        // say) is not the bench's to print.
        if (std::freopen("/dev/null", "w", stderr) == nullptr) {
            std::_Exit(kExitBadInput);
        }
        pc::Boot(&host, options.memory);
        host.Start();
        GameMain();
        pc::Terminate(pc::kExitNormal);
    }
    close(fds[1]);
    bool ok = read(fds[0], &timing, sizeof timing) == static_cast<ssize_t>(sizeof timing);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return ok && timing.frames > 0;
}

// The two copies of a frame between three separate 64000-byte places, as
// the game's surfaces are; the fastest of several batches, per frame.
double FloorNs()
{
    std::vector<uint8_t> background(pc::kSurfaceBytes, 7);
    std::vector<uint8_t> work(pc::kSurfaceBytes);
    std::vector<uint8_t> display(65536);
    constexpr int kBatch = 20000;
    double best = 1e18;
    for (int round = 0; round < 7; ++round) {
        int64_t start = NowNs();
        for (int i = 0; i < kBatch; ++i) {
            std::memcpy(work.data(), background.data(), pc::kSurfaceBytes);
            asm volatile("" : : "r"(work.data()) : "memory");
            std::memcpy(display.data(), work.data(), pc::kSurfaceBytes);
            asm volatile("" : : "r"(display.data()) : "memory");
        }
        double perFrame = static_cast<double>(NowNs() - start) / kBatch;
        best = perFrame < best ? perFrame : best;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    int plays = 5;
    std::vector<std::string> scripts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--plays") == 0 && i + 1 < argc) {
            plays = std::atoi(argv[++i]);
        } else {
            scripts.emplace_back(argv[i]);
        }
    }
    if (scripts.empty() || plays < 1) {
        std::fprintf(stderr, "usage: bench [--plays N] SCRIPT...\n");
        return 2;
    }
    double floorNs = FloorNs();
    int64_t totalNs = 0;
    uint64_t totalFrames = 0;
    for (const std::string& script : scripts) {
        Timing best{};
        for (int p = 0; p < plays; ++p) {
            Timing t;
            if (!Play(script, t)) {
                std::fprintf(stderr, "bench: %s did not play\n", script.c_str());
                return 1;
            }
            if (best.frames == 0 || t.ns < best.ns) {
                best = t;
            }
        }
        totalNs += best.ns;
        totalFrames += best.frames;
    }
    double frameNs = static_cast<double>(totalNs) / static_cast<double>(totalFrames);
    floorNs = std::min(floorNs, FloorNs());
    std::printf("headless: %.3f us a frame (%zu scripts, %llu frames, fastest of %d plays each)\n", frameNs / 1000,
                scripts.size(), static_cast<unsigned long long>(totalFrames), plays);
    std::printf("floor: %.3f us a frame (two 64000-byte copies)\n", floorNs / 1000);
    std::printf("ratio: %.2f x the floor\n", frameNs / floorNs);
    return 0;
}
