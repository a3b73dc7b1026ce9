/*
 * Runs the commands on kept games (list, check, export, import), keeps a game just played and
 * prepares one for watching. RunHallCommand picks the command; each opens its own GameStore and
 * turns failures into one line on standard error and an exit code. ReplayScript is the common
 * core: it plays a script in a headless child process, feeding it through one pipe and reading
 * digests back through another, and ResultFromDigests turns those into a result and checkpoints.
 * Import and Check rely on that replayed result, while KeepGame stores the result it is handed.
 * Check runs replays on several threads that share one store under a mutex.
 */
#include "hosts/common/record/hall.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <thread>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "hosts/common/command_line/excerpt.h"
#include "hosts/common/command_line/options.h"
#include "hosts/common/exit_codes.h"
#include "hosts/common/output/output_file.h"

// Handed to posix_spawn, so that a replay child runs with the same environment as this process.
extern char** environ;

namespace {

// The exit code of a check that found a kept game its replay disagrees with.
constexpr int kExitCheckFailed = 1;

// Loops because write may take only part of the text, as a pipe often does with a long one. On a
// failed write errno is left as write set it, which ReplayScript and PrepareWatch read afterwards.
// Empty text succeeds without a write.
bool WriteAll(int fd, const std::string& text)
{
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        at += static_cast<size_t>(n);
    }
    return true;
}

// A false return means that the message is already on standard error, so callers only choose the
// exit code.
bool Print(const std::string& text)
{
    if (!WriteStandardOutput(text.data(), text.size())) {
        std::fprintf(stderr, "brodenhaim: %s\n", WriteFailure("standard output", errno).c_str());
        return false;
    }
    return true;
}

// The text of a file already read as a script (so no larger than one).
std::string HeadOfFile(const std::string& path)
{
    // The buffer starts at the full limit and is then cut to what fread delivered, so bytes past
    // kMaxRecordBytes are never read.
    std::string text(kMaxRecordBytes, '\0');
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        return "";
    }
    text.resize(std::fread(text.data(), 1, text.size(), f));
    std::fclose(f);
    return text;
}

// Takes plain decimal digits only: no sign, space or suffix. Eighteen digits always fit an
// int64_t, whose largest value has nineteen, so stoll cannot throw for range. "007" gives 7; "0"
// is refused because an id must be positive.
bool ParseId(const std::string& text, int64_t& id)
{
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    id = std::stoll(text);
    return id > 0;
}

// Sixteen digits with leading zeros, plus the terminating null, fill the 17 bytes exactly: 255
// becomes "00000000000000ff".
std::string Hex(uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Opens the store of this machine to read: false with the line printed.
bool OpenToRead(GameStore& store)
{
    std::string error;
    const std::string path = DefaultStorePath();
    if (path.empty()) {
        std::fprintf(stderr, "brodenhaim: neither XDG_DATA_HOME nor HOME says where games are kept\n");
        return false;
    }
    if (!store.OpenToRead(path, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return false;
    }
    return true;
}

// The JSON form asks for practically every finished game, the table only for the first
// kHallOfFameSize. SIZE_MAX is halved so that the limit still fits a signed 64-bit integer, the
// kind SQLite counts with.
int Scores(const Options& options)
{
    GameStore store;
    if (!OpenToRead(store)) {
        return kExitBadInput;
    }
    std::vector<KeptGame> games;
    std::string error;
    if (!store.Best(options.json ? SIZE_MAX >> 1 : kHallOfFameSize, games, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return kExitBadInput;
    }
    return Print(options.json ? ScoresJson(games) : ScoresTable(games)) ? 0 : kExitOutputFailed;
}

// What the check says of one kept game: "" when its replay gives what was
// kept, else the line that names where it leaves it.
std::string CheckGame(GameStore& store, std::mutex& storeLock, const KeptGame& game)
{
    ReplayRecord record;
    ReplayResult result;
    std::vector<ReplayCheckpoint> checkpoints;
    std::string why;
    // The lock covers only the read from the shared store. The replay runs outside it; held any
    // longer, it would make the workers replay one after another.
    bool read = false;
    {
        const std::lock_guard<std::mutex> lock(storeLock);
        read = store.Record(game.id, record, why);
    }
    if (!read || !ReplayScript(record.script, result, checkpoints, why)) {
        return "game " + std::to_string(game.id) + ": " + why + "\n";
    }
    std::string differs;
    // Checkpoints are matched by position, and the first mismatch ends the loop, so the line names
    // the earliest kept frame that differs. A replay that ended too soon has no checkpoint at that
    // position and counts as differing there.
    for (size_t i = 0; i < record.checkpoints.size() && differs.empty(); ++i) {
        if (i >= checkpoints.size() || checkpoints[i].state != record.checkpoints[i].state) {
            differs = "the replay leaves the kept game at frame " + std::to_string(record.checkpoints[i].frame);
        }
    }
    // Looked at only when every kept checkpoint agreed. It catches a difference after the last
    // checkpoint, and games too short to have one.
    if (differs.empty() && (result.score != game.score || result.lastState != game.lastState ||
                            result.frames != game.frames || result.exitCode != game.exitCode)) {
        differs = "the replay gives score " + std::to_string(result.score) + " after " +
                  std::to_string(result.frames) + " frames, exit " + std::to_string(result.exitCode) +
                  " (kept: score " + std::to_string(game.score) + " after " + std::to_string(game.frames) +
                  " frames, exit " + std::to_string(game.exitCode) + ")";
    }
    return differs.empty() ? "" : "game " + std::to_string(game.id) + ": " + differs + "\n";
}

// The processors this program may run on.
size_t UsableCores()
{
    // The affinity mask counts before the hardware does: a process pinned to 2 of 16 processors
    // gets 2. The fallback is raised to at least 1 because hardware_concurrency may return 0 when
    // it cannot tell.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<size_t>(CPU_COUNT(&set));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

// Returns 0 only when every kept game replays as kept. A record that cannot be read or replayed
// counts as bad, just like one that differs.
int Check()
{
    GameStore store;
    if (!OpenToRead(store)) {
        return kExitBadInput;
    }
    std::vector<KeptGame> games;
    std::string error;
    if (!store.All(games, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return kExitBadInput;
    }
    // Each replay is a child process of its own: one a processor at a time,
    // the lines put back in the order the games were kept.
    std::vector<std::string> lines(games.size());
    std::mutex storeLock;
    // Each fetch hands an index to exactly one thread, and a thread writes only lines[i] for its
    // own index. The vector has its final size before any thread starts, so the lines need no
    // lock.
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < games.size(); i = next++) {
            lines[i] = CheckGame(store, storeLock, games[i]);
        }
    };
    std::vector<std::thread> workers;
    // Starts one thread fewer than wanted, since this thread works too: 8 processors and 3 games
    // give 2 workers plus this one. With no games none is started and work() returns at once.
    for (size_t n = std::min(UsableCores(), games.size()); n > 1; --n) {
        workers.emplace_back(work);
    }
    work();
    // All workers must be done before the lines are read below, and before the store, lock and
    // counter they refer to go out of scope.
    for (std::thread& worker : workers) {
        worker.join();
    }
    size_t bad = 0;
    std::string report;
    for (const std::string& line : lines) {
        bad += !line.empty();
        report += line;
    }
    report += std::to_string(games.size() - bad) + " of " + std::to_string(games.size()) +
              " kept games replay as kept\n";
    if (!Print(report)) {
        return kExitOutputFailed;
    }
    return bad == 0 ? 0 : kExitCheckFailed;
}

// The id is checked before the store is opened. The kept record is formatted again as text, in the
// form Import can read back.
int Export(const Options& options)
{
    int64_t id = 0;
    if (!ParseId(options.exportGame, id)) {
        std::fprintf(stderr, "brodenhaim: --export: '%s' is not a game id (see --scores)\n",
                     Excerpt(options.exportGame).c_str());
        return kExitBadInput;
    }
    GameStore store;
    if (!OpenToRead(store)) {
        return kExitBadInput;
    }
    ReplayRecord record;
    std::string error;
    if (!store.Record(id, record, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return kExitBadInput;
    }
    const std::string text = FormatReplayRecord(record);
    if (!WriteWholeFile(options.exportFile, text.data(), text.size(), error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return kExitOutputFailed;
    }
    return 0;
}

// The file is replayed and judged before the store is opened for writing, so a refused file
// neither creates nor migrates the store.
int Import(const Options& options)
{
    Script script;
    std::string error;
    if (!ReadScriptFile(options.importFile, script, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return kExitBadInput;
    }
    // A record's header gives the name and the date; a plain script takes
    // this machine's player and now. A claimed result counts for nothing.
    ReplayRecord claimed;
    std::string player, date = UtcTimestamp(), ignored;
    // The file is read a second time because the header's name and date are needed beside the
    // parsed script. A failed parse just means a plain script, so its message is dropped and the
    // defaults stay.
    if (ParseReplayRecord(HeadOfFile(options.importFile), claimed, ignored)) {
        player = claimed.player;
        date = claimed.date;
    }
    if (!script.seed) {
        std::fprintf(stderr, "brodenhaim: %s has no seed line: its game cannot be replayed\n",
                     Excerpt(options.importFile, kPathExcerptLength).c_str());
        return kExitBadInput;
    }
    ReplayResult result;
    std::vector<ReplayCheckpoint> checkpoints;
    if (!ReplayScript(script, result, checkpoints, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return kExitBadInput;
    }
    // Uses the exit code and frame count from the replay just made, not those claimed in the file.
    // A game that ended in another way, or before its first frame, is turned away.
    if (result.exitCode != pc::kExitNormal || result.frames == 0) {
        std::fprintf(stderr, "brodenhaim: %s is not a finished game (its replay ends with exit code %d after %u frames); it is not kept\n",
                     Excerpt(options.importFile, kPathExcerptLength).c_str(), result.exitCode,
                     static_cast<unsigned>(result.frames));
        return kExitBadInput;
    }
    GameStore store;
    const std::string path = DefaultStorePath();
    if (!store.Open(path, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return kExitOutputFailed;
    }
    // Has to wait until the store is open, as the name of the game kept last is the first choice.
    // An empty name in a record's header ends up here too.
    if (player.empty()) {
        player = DefaultPlayerName(store.LastPlayer());
    }
    ReplayRecord record;
    int64_t id = 0;
    if (!BuildReplayRecord(script, player, VersionNumber(), date, result, kDefaultDigestEvery, checkpoints, record,
                           error) ||
        !store.Keep(record, id, error)) {
        std::fprintf(stderr, "brodenhaim: %s\n", error.c_str());
        return kExitOutputFailed;
    }
    return Print("kept game " + std::to_string(id) + ": " + player + ", score " + std::to_string(result.score) +
                 ", level " + std::to_string(result.level) + "\n")
               ? 0
               : kExitOutputFailed;
}

} // namespace

// Needs a nonzero `every`, which divides the frame numbers. On failure result and checkpoints are
// left untouched.
bool ResultFromDigests(const Digests& digests, uint32_t every, ReplayResult& result,
                       std::vector<ReplayCheckpoint>& checkpoints, std::string& error)
{
    // The last checkpoint must lie on the end frame, since score, level and state are taken from
    // it. Its value count is checked before two of those values are indexed below.
    if (!digests.end || digests.checkpoints.empty() || digests.checkpoints.back().frame != digests.end->frame ||
        digests.checkpoints.back().values.size() != kStateFieldCount) {
        error = "the replay did not end as a game does";
        return false;
    }
    checkpoints.clear();
    // Keeps only frames on the interval. With `every` at 100 and digests at 100, 200 and a final
    // 250, the checkpoints are 100 and 200, while 250 supplies only the result.
    for (const DigestCheckpoint& c : digests.checkpoints) {
        if (c.frame % every == 0) {
            checkpoints.push_back({c.frame, c.state});
        }
    }
    const DigestCheckpoint& last = digests.checkpoints.back();
    result.score = static_cast<uint32_t>(last.values[kStateScoreField]);
    result.level = static_cast<uint32_t>(last.values[kStateLevelField]);
    result.frames = digests.end->frame;
    result.exitCode = digests.end->exitCode;
    result.lastState = last.state;
    return true;
}

// Blocks until the child has ended. Several threads may call it at once, each with its own pipes
// and child.
bool ReplayScript(const Script& script, ReplayResult& result, std::vector<ReplayCheckpoint>& checkpoints,
                  std::string& error, const char* program)
{
    int in[2], out[2];
    // Close-on-exec matters when threads spawn at the same time: a child that inherited another's
    // write end would hold that pipe open, and its reader would never see the end of the input.
    if (pipe2(in, O_CLOEXEC) != 0) {
        error = std::string("cannot replay: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(out, O_CLOEXEC) != 0) {
        error = std::string("cannot replay: ") + std::strerror(errno);
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 do not carry close-on-exec, so the child keeps just these: the
    // script on 0 and the digests on 3. Its ordinary output goes to /dev/null and cannot mix with
    // the digests or this program's own output.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string frames = std::to_string(kMostReplayFrames);
    const char* argv[] = {"brodenhaim", "--headless", "--script", "/dev/stdin", "--digests", "/dev/fd/3",
                          "--max-frames", frames.c_str(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop the child's ends. While it held out[1] the read loop would never see
    // the end, and while it held in[0] a write to a dead child would not fail with EPIPE.
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        error = std::string("cannot replay: ") + std::strerror(spawned);
        return false;
    }
    // The child reads the whole script before it plays, so it can all be
    // written first (a reader that went away is seen below). SIGPIPE is held
    // off in this thread alone, as other threads may be replaying too, and
    // one that a write to a gone reader raised is taken back.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    // Only a SIGPIPE raised by this write is removed; one that was pending before stays for its
    // owner. The zero timeout makes sigtimedwait return at once if there is nothing to take.
    if (!WriteAll(in[1], NormalisedScript(script)) && errno == EPIPE && !wasPending) {
        const timespec now{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    // Closing the write end is what tells the child that the script is complete.
    close(in[1]);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    std::string text;
    char piece[64 * 1024];
    // The output is drained before waitpid. Waiting first could hang, with the child blocked on a
    // full pipe and this side blocked on the child.
    for (;;) {
        const ssize_t n = read(out[0], piece, sizeof piece);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        text.append(piece, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Digests digests;
    // Success is decided by the digests alone. The child's exit status serves only to explain a
    // failure, and the game's own exit code comes from the digests' end.
    if (!ParseDigests(text, digests, error) ||
        !ResultFromDigests(digests, kDefaultDigestEvery, result, checkpoints, error)) {
        error = "the replay failed (" +
                (WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status))
                                   : "signal " + std::to_string(WTERMSIG(status))) +
                "): " + error;
        return false;
    }
    return true;
}

// CheckPlayerName returns an empty text for a name it accepts. The order is the last player, then
// the login name, then "Player". The login is cut to length before its check, so that a long one
// is shortened rather than refused for its size.
std::string DefaultPlayerName(const std::string& lastPlayer)
{
    if (!lastPlayer.empty() && CheckPlayerName(lastPlayer).empty()) {
        return lastPlayer;
    }
    std::string login;
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_name != nullptr) {
        login = pw->pw_name;
    }
    if (login.size() > kMaxPlayerName) {
        login.resize(kMaxPlayerName);
    }
    return CheckPlayerName(login).empty() ? login : "Player";
}

// The caller has to look at outcome.kept, which is set only once Keep has succeeded; the player
// may already be filled in when a later step fails. A game with no frames returns without a
// message.
KeepOutcome KeepGame(const FinishedGame& game, const std::string& path)
{
    KeepOutcome outcome;
    if (game.frames == 0) {
        return outcome; // the game never reached play
    }
    std::string error;
    Script script;
    GameStore store;
    ReplayRecord record;
    const auto fail = [&](const std::string& message) {
        std::fprintf(stderr, "brodenhaim: %s; this game is not kept\n", message.c_str());
        return outcome;
    };
    if (path.empty()) {
        return fail("neither XDG_DATA_HOME nor HOME says where games are kept");
    }
    if (!ParseScript(game.input, script, error)) {
        return fail("the game's input cannot be read back: " + error);
    }
    if (!store.Open(path, error)) {
        return fail(error);
    }
    outcome.player = DefaultPlayerName(store.LastPlayer());
    if (!BuildReplayRecord(script, outcome.player, VersionNumber(), UtcTimestamp(), game.result, kDefaultDigestEvery,
                           game.checkpoints, record, error) ||
        !store.Keep(record, outcome.id, error)) {
        return fail(error);
    }
    outcome.kept = true;
    outcome.score = game.result.score;
    // The game is already committed here, so a failure to find its rank is not reported and does
    // not undo the keeping.
    store.Rank(outcome.id, outcome.rank, error);
    return outcome;
}

// Expects the games best first, as Best returns them: the rank is simply the row's position, so
// equal scores still get different ranks.
std::string ScoresTable(const std::vector<KeptGame>& games)
{
    std::string text = "rank  name              score  level  date                  id\n";
    size_t rank = 0;
    for (const KeptGame& g : games) {
        char line[160];
        // The name padded by characters, not bytes.
        std::string name = g.player;
        size_t chars = 0;
        // Counts each UTF-8 byte that is not a continuation byte (10xxxxxx). "Zoë" is 4 bytes but
        // 3 characters and so gets 13 spaces; a printf width would count bytes and leave the
        // column one short.
        for (unsigned char c : name) {
            chars += (c & 0xc0) != 0x80;
        }
        name.append(chars < 16 ? 16 - chars : 0, ' ');
        std::snprintf(line, sizeof line, "%4zu  %s  %5u  %5u  %s  %lld\n", ++rank, name.c_str(), g.score, g.level,
                      g.date.c_str(), static_cast<long long>(g.id));
        text += line;
    }
    if (games.empty()) {
        text += "(no finished games kept yet)\n";
    }
    return text;
}

std::string ScoresJson(const std::vector<KeptGame>& games)
{
    // The ordered type keeps the keys in the order written here. The state goes out as hex text
    // because many JSON readers hold numbers as doubles, which cannot carry all 64 bits.
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    size_t rank = 0;
    for (const KeptGame& g : games) {
        rows.push_back({{"rank", ++rank},
                        {"id", g.id},
                        {"name", g.player},
                        {"score", g.score},
                        {"level", g.level},
                        {"frames", g.frames},
                        {"date", g.date},
                        {"version", g.gameVersion},
                        {"state", Hex(g.lastState)},
                        {"script", g.scriptDigest}});
    }
    // Indents by one space and leaves non-ASCII characters as they are. The replace handler puts
    // U+FFFD for invalid UTF-8 in a name, where the default would throw.
    return rows.dump(1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

// options.check does not count by itself; it only changes what options.scores does.
bool IsHallCommand(const Options& options)
{
    return options.scores || !options.exportGame.empty() || !options.importFile.empty();
}

// Meant to be called after IsHallCommand says yes, since anything that is not an export or import
// falls through to the scores. When both are given, export wins over import.
int RunHallCommand(const Options& options)
{
    if (!options.exportGame.empty()) {
        return Export(options);
    }
    if (!options.importFile.empty()) {
        return Import(options);
    }
    return options.check ? Check() : Scores(options);
}

bool PrepareWatch(const std::string& idText, std::string& scriptPath, std::string& error)
{
    int64_t id = 0;
    if (!ParseId(idText, id)) {
        error = "--watch: '" + Excerpt(idText) + "' is not a game id (see --scores)";
        return false;
    }
    GameStore store;
    const std::string path = DefaultStorePath();
    ReplayRecord record;
    if (path.empty()) {
        error = "neither XDG_DATA_HOME nor HOME says where games are kept";
        return false;
    }
    if (!store.OpenToRead(path, error) || !store.Record(id, record, error)) {
        return false;
    }
    // The record is held in memory instead of a temporary file. The descriptor is left open on
    // success, as the path handed back is valid only while it is; without MFD_CLOEXEC it also
    // survives an exec.
    const int fd = memfd_create("brodenhaim-watch", 0);
    if (fd < 0 || !WriteAll(fd, FormatReplayRecord(record))) {
        error = std::string("cannot hold the game to watch: ") + std::strerror(errno);
        return false;
    }
    // Opening this path gives a new file description that starts at offset 0, so the reader gets
    // the whole record although the writes left this descriptor at its end.
    scriptPath = "/proc/self/fd/" + std::to_string(fd);
    return true;
}
