#include "server/sandbox.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

bool Limit(int resource, uint64_t value, const char* what, std::string& error)
{
    const rlimit limit{value, value};
    if (setrlimit(resource, &limit) != 0) {
        error = std::string("cannot limit ") + what + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// The kernel kills this process first when memory runs short.
bool VolunteerForOomKiller(std::string& error)
{
    const int fd = open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::string("cannot open oom_score_adj: ") + std::strerror(errno);
        return false;
    }
    const bool written = write(fd, "1000", 4) == 4;
    close(fd);
    if (!written) {
        error = "cannot write oom_score_adj";
    }
    return written;
}

// Every descriptor above standard error is closed: nothing the server had
// open (its sockets, its database) reaches the game.
bool CloseOtherDescriptors(std::string& error)
{
    if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0) {
        error = std::string("cannot close descriptors: ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool AllowList(std::string& error)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_KILL_PROCESS);
    if (filter == nullptr) {
        error = "cannot make the system-call filter";
        return false;
    }
    int failed = 0;
    auto allow = [&](int call) { failed |= seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0); };
    // Reading only standard input, writing only standard output and error.
    auto onDescriptor = [&](int call, int fd) {
        const scmp_arg_cmp first{0, SCMP_CMP_EQ, static_cast<scmp_datum_t>(fd), 0};
        failed |= seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 1, first);
    };
    onDescriptor(SCMP_SYS(read), 0);
    onDescriptor(SCMP_SYS(write), 1);
    onDescriptor(SCMP_SYS(write), 2);
    // Memory.
    allow(SCMP_SYS(brk));
    allow(SCMP_SYS(mmap));
    allow(SCMP_SYS(munmap));
    allow(SCMP_SYS(mremap));
    allow(SCMP_SYS(madvise));
    allow(SCMP_SYS(mprotect));
    // Waking a waiter on the process's own memory (one-time initialisation).
    allow(SCMP_SYS(futex));
    // The end, and returning from a signal handler (the output's own).
    allow(SCMP_SYS(exit));
    allow(SCMP_SYS(exit_group));
    allow(SCMP_SYS(rt_sigreturn));
    if (kSanitized) {
        // The sanitizers' runtime tests whether memory is readable by
        // writing it into a pipe of its own; a build under the sanitizers
        // is for tests, and its verifier may write any descriptor it holds.
        allow(SCMP_SYS(pipe2));
        allow(SCMP_SYS(pipe));
        allow(SCMP_SYS(close));
        allow(SCMP_SYS(write));
        // It reports an error through these.
        allow(SCMP_SYS(getpid));
        allow(SCMP_SYS(gettid));
        allow(SCMP_SYS(rt_sigprocmask));
        allow(SCMP_SYS(rt_sigaction));
        allow(SCMP_SYS(sigaltstack));
        allow(SCMP_SYS(sched_yield));
        allow(SCMP_SYS(prctl));
    }
    if (failed != 0 || seccomp_load(filter) != 0) {
        seccomp_release(filter);
        error = "cannot load the system-call filter";
        return false;
    }
    seccomp_release(filter);
    return true;
}

} // namespace

bool ShutSandbox(const SandboxLimits& limits, std::string& error)
{
    if (!CloseOtherDescriptors(error) || !VolunteerForOomKiller(error)) {
        return false;
    }
    errno = 0;
    if (setpriority(PRIO_PROCESS, 0, 19) != 0 && errno != 0) {
        error = std::string("cannot lower the priority: ") + std::strerror(errno);
        return false;
    }
    // The sanitizers reserve terabytes of address space for their shadow.
    if (!kSanitized && !Limit(RLIMIT_AS, limits.addressSpaceBytes, "the address space", error)) {
        return false;
    }
    if (!Limit(RLIMIT_CPU, limits.cpuSeconds, "the CPU time", error) ||
        !Limit(RLIMIT_NOFILE, limits.openFiles, "the open files", error) ||
        !Limit(RLIMIT_FSIZE, limits.fileBytes, "the file size", error) ||
        !Limit(RLIMIT_CORE, 0, "core dumps", error) ||
        !Limit(RLIMIT_NPROC, 0, "new processes", error)) {
        return false;
    }
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        error = std::string("cannot set no_new_privs: ") + std::strerror(errno);
        return false;
    }
    return AllowList(error);
}
