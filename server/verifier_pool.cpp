/*
 * Each caller of Verify runs its child on its own thread; the mutex guards only the two counters,
 * so several children can play at once. RunChild wires three pipes to a spawned process, feeds the
 * script and drains both outputs in one poll loop, then reaps the child and turns its fate into a
 * Verdict. The slot is given back even after an exception, since waiters depend on the running
 * count dropping.
 */
#include "server/verifier_pool.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "hosts/common/exit_codes.h"
#include "server/log.h"

extern char** environ;

namespace {

// The most a verifier may write: digest lines of the longest game allowed.
constexpr size_t kMaxOutput = 64u << 20;
constexpr size_t kMaxErrorText = 4096;

// Owns both ends of a pipe, with -1 for an end that is closed or was never opened, so every return
// from RunChild releases what is still open.
struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe() { CloseBoth(); }
    bool Make()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return false;
        }
        read = fds[0];
        write = fds[1];
        return true;
    }
    static void Close(int& fd)
    {
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
    }
    void CloseBoth()
    {
        Close(read);
        Close(write);
    }
};

// Only what the sanitizers of a test build read passes to the child: the
// server's own environment stays with the server.
std::vector<std::string> ChildEnvironment()
{
    std::vector<std::string> kept;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) == 0 || std::strncmp(*e, "UBSAN_OPTIONS=", 14) == 0) {
            kept.emplace_back(*e);
        }
    }
    return kept;
}

std::string FirstLine(const std::string& text)
{
    std::string line = text.substr(0, text.find('\n'));
    const std::string prefix = "brodenhaim-verify: ";
    if (line.compare(0, prefix.size(), prefix) == 0) {
        line.erase(0, prefix.size());
    }
    return line;
}

void SetNonBlocking(int fd)
{
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

std::optional<Verdict> VerifierPool::Verify(const std::string& script)
{
    {
        std::unique_lock lock(mutex_);
        // Both must be full to turn a game away: with 2 workers and a queue of 1, the third caller
        // waits and the fourth gets nullopt.
        if (running_ >= settings_.workers && waiting_ >= settings_.queue) {
            return std::nullopt;
        }
        ++waiting_;
        // A caller that finds a free slot passes straight through. The condition is tested again
        // after a wake-up, because a newcomer may have taken the freed slot first.
        freed_.wait(lock, [&] { return running_ < settings_.workers; });
        --waiting_;
        ++running_;
    }
    Verdict verdict;
    try {
        verdict = RunChild(script);
    } catch (...) {
        // An exception must not skip the decrement below, or the slot would be lost for the life
        // of the pool.
        verdict.kind = Verdict::Kind::Failed;
        verdict.message = "the verifier could not be run";
    }
    {
        std::lock_guard lock(mutex_);
        --running_;
    }
    freed_.notify_one();
    return verdict;
}

Verdict VerifierPool::RunChild(const std::string& script)
{
    Verdict verdict;
    Pipe in, out, err;
    if (!in.Make() || !out.Make() || !err.Make()) {
        LogLine("verifier: cannot make pipes: " + std::string(std::strerror(errno)));
        verdict.message = "the verifier could not be run";
        return verdict;
    }
    const std::vector<std::string> args = {
        settings_.program,
        "--every", std::to_string(settings_.digestEvery),
        "--max-frames", std::to_string(settings_.maxFrames),
        "--cpu-seconds", std::to_string(settings_.cpuSeconds),
        "--memory-bytes", std::to_string(settings_.memoryBytes),
    };
    // The pointers refer into args and env, which must stay unchanged until posix_spawn returns.
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A blocked mask and ignored signals would be inherited through exec. Resetting both lets a
    // signal such as SIGXCPU end the child, which the verdict below relies on.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, settings_.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must drop its copies of the child's ends: while it held out.write or err.write,
    // read would never report end of file and the loop would run to its deadline.
    Pipe::Close(in.read);
    Pipe::Close(out.write);
    Pipe::Close(err.write);
    if (spawned != 0) {
        LogLine("verifier: cannot start " + settings_.program + ": " + std::strerror(spawned));
        verdict.message = "the verifier could not be run";
        return verdict;
    }

    // A blocking write of a long script could stall on a full pipe while the child stalls on its
    // own unread output.
    SetNonBlocking(in.write);
    SetNonBlocking(out.read);
    SetNonBlocking(err.read);
    std::string output, errors;
    size_t written = 0;
    bool timedOut = false, tooMuch = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.timeoutMs);
    if (script.empty()) {
        Pipe::Close(in.write);
    }
    while (out.read >= 0 || err.read >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[3];
        nfds_t n = 0;
        int* owners[3];
        // Closed ends are left out of the set. owners keeps the address of each descriptor, so
        // closing through it sets the Pipe's own field to -1 and the end drops out in the next
        // round.
        auto watch = [&](int& fd, short events) {
            if (fd >= 0) {
                fds[n] = {fd, events, 0};
                owners[n++] = &fd;
            }
        };
        watch(in.write, POLLOUT);
        watch(out.read, POLLIN);
        watch(err.read, POLLIN);
        const int ready = poll(fds, n, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
        // An interrupted poll goes round again, with ready at -1 skipping the loop below. Another
        // failure is handled as a timeout, so that the child is killed before waitpid.
        if (ready < 0 && errno != EINTR) {
            timedOut = true;
            break;
        }
        for (nfds_t i = 0; i < n && ready > 0; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            int& fd = *owners[i];
            if (&fd == &in.write) {
                const ssize_t w = write(fd, script.data() + written, script.size() - written);
                if (w > 0) {
                    written += static_cast<size_t>(w);
                }
                // A short write goes on from written in a later round. Closing after the last byte
                // tells the child that the script is complete.
                if ((w < 0 && errno != EAGAIN) || written == script.size()) {
                    Pipe::Close(fd);
                }
                continue;
            }
            char block[65536];
            const ssize_t r = read(fd, block, sizeof block);
            if (r > 0) {
                std::string& into = &fd == &out.read ? output : errors;
                const size_t cap = &fd == &out.read ? kMaxOutput : kMaxErrorText;
                // Takes only what still fits: with 4000 bytes of errors held and 500 read, 96 are
                // added. The rest is discarded but still drained, so a talkative child does not
                // block on stderr.
                into.append(block, std::min(static_cast<size_t>(r), cap - std::min(cap, into.size())));
                if (&fd == &out.read && into.size() >= kMaxOutput) {
                    tooMuch = true;
                }
            } else if (r == 0 || errno != EAGAIN) {
                Pipe::Close(fd);
            }
        }
        if (tooMuch) {
            break;
        }
    }
    if (timedOut || tooMuch) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    // The pool's own reasons come first: a child it killed would otherwise be reported as dead of
    // signal 9. Branches that set only a message leave the kind at its default, Failed.
    if (timedOut) {
        verdict.message = "the verifier took too long";
    } else if (tooMuch) {
        verdict.message = "the verifier wrote too much";
    } else if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        verdict.message = sig == SIGSYS    ? "the verifier made a forbidden system call"
                          : sig == SIGXCPU ? "the verifier ran out of CPU time"
                                           : std::string("the verifier died of signal ") + std::to_string(sig);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kExitBadInput) {
        verdict.kind = Verdict::Kind::BadScript;
        verdict.message = FirstLine(errors);
        return verdict;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != pc::kExitNormal && WEXITSTATUS(status) != pc::kExitBreak) {
        verdict.message = "the verifier failed with exit code " + std::to_string(WEXITSTATUS(status)) +
                          (errors.empty() ? "" : ": " + FirstLine(errors));
    } else {
        std::string error;
        // A normal exit is not enough: a report that parses but has no end is refused too.
        if (!ParseDigests(output, verdict.digests, error) || !verdict.digests.end) {
            verdict.message = "the verifier's report cannot be read" + (error.empty() ? "" : ": " + error);
        } else {
            verdict.kind = Verdict::Kind::Played;
            return verdict;
        }
    }
    LogLine("verifier refused a game: " + verdict.message);
    return verdict;
}
