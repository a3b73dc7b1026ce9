// hof_bench measures the keeping of games for scripts/hof_bench.sh: the
// bytes a kept game takes per minute of play and the time to keep one at
// its end (open, keep in one transaction, find its rank), over the demos
// given; then fills the store to COUNT games for the table's timing.
//   hof_bench BRODENHAIM STORE COUNT DEMO...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/common/record/hall.h"
#include "hosts/common/record/record_packing.h"

namespace {

constexpr double kFramesPerSecond = 70.086;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: hof_bench BRODENHAIM STORE COUNT DEMO...\n");
        return 2;
    }
    const char* program = argv[1];
    const std::string store = argv[2];
    const long count = std::atol(argv[3]);
    std::vector<FinishedGame> games;
    double bytes = 0;
    double minutes = 0;
    for (int i = 4; i < argc; ++i) {
        Script script;
        std::string error;
        FinishedGame game;
        if (!ReadScriptFile(argv[i], script, error) ||
            !ReplayScript(script, game.result, game.checkpoints, error, program)) {
            std::fprintf(stderr, "hof_bench: %s: %s\n", argv[i], error.c_str());
            return 1;
        }
        game.exitCode = game.result.exitCode;
        game.frames = game.result.frames;
        game.seed = script.seed;
        game.input = NormalisedScript(script);
        ReplayRecord record;
        if (!BuildReplayRecord(script, "Bench", VersionNumber(), UtcTimestamp(), game.result, kDefaultDigestEvery,
                               game.checkpoints, record, error)) {
            std::fprintf(stderr, "hof_bench: %s: %s\n", argv[i], error.c_str());
            return 1;
        }
        bytes += static_cast<double>(PackRecord(FormatReplayRecord(record)).size());
        minutes += game.frames / kFramesPerSecond / 60.0;
        games.push_back(game);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("kept bytes per minute of play: %.0f (%.0f bytes over %.1f minutes of %zu games)\n",
                bytes / minutes, bytes, minutes, games.size());

    // The time to keep a game at its end, as the window does it.
    std::vector<double> ms;
    long kept = 0;
    while (kept < count) {
        for (const FinishedGame& game : games) {
            const auto start = std::chrono::steady_clock::now();
            const KeepOutcome outcome = KeepGame(game, store);
            const auto end = std::chrono::steady_clock::now();
            if (!outcome.kept) {
                return 1;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
            if (++kept >= count) {
                break;
            }
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("time to keep a game: median %.2f ms, 99th percentile %.2f ms, longest %.2f ms (%zu kept)\n",
                ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back(), ms.size());
    return 0;
}
